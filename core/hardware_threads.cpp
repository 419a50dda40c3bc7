/*
 * Takes the CPU count from the affinity mask, falls back to the standard library's figure when
 * that gives nothing, then applies the cgroup quota. The quota only lowers a known count or fills
 * in for an unknown one.
 */
#include "core/hardware_threads.hpp"

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace quillmere {
namespace {

// cgroup v2 "cpu.max" holds "<quota> <period>" or "max <period>".
unsigned cgroup_quota_threads() {
#if defined(__linux__)
  std::ifstream in("/sys/fs/cgroup/cpu.max");
  std::string quota;
  long long period = 0;
  if (!(in >> quota >> period) || quota == "max" || period <= 0) return 0;
  try {
    const long long amount = std::stoll(quota);
    if (amount <= 0) return 0;
    // Rounds a part CPU up: a quota of 150000 over a period of 100000 gives (150000 + 99999) /
    // 100000 = 2.
    return static_cast<unsigned>(std::max<long long>(1, (amount + period - 1) / period));
  } catch (...) {
    return 0;
  }
#else
  return 0;
#endif
}

}  // namespace

unsigned hardware_threads() {
  unsigned count = 0;
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) count = static_cast<unsigned>(CPU_COUNT(&set));
#endif
  if (count == 0) count = std::thread::hardware_concurrency();
  if (const unsigned quota = cgroup_quota_threads(); quota > 0 && (count == 0 || quota < count)) count = quota;
  return std::max(count, 1u);
}

}  // namespace quillmere
