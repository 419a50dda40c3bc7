#pragma once

namespace quillmere {

// The number of hardware threads this process may use: the CPUs in its
// affinity mask, lowered by a cgroup CPU quota when one is set; 1 when
// nothing can be determined. The render pool and the front end's
// concurrency choices start from it.
unsigned hardware_threads();

}  // namespace quillmere
