#!/usr/bin/env python3
"""Composites mutated copies of real PSD templates and reports crashes,
runs past the time limit and the largest memory any run used.

usage: tools/fuzz/mutated_composites.py [COUNT] [SEED]
  (defaults 300 and 1; needs build/bin/quillmere-engine and ../shared/fixtures)

Each copy has 1 to 16 bytes replaced or a run of bytes zeroed, at offsets
drawn from the seeded generator, so a run can be repeated exactly.
"""
import os
import random
import resource
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ENGINE = os.path.join(ROOT, 'build', 'bin', 'quillmere-engine')
FIXTURES = os.path.join(ROOT, '..', 'shared', 'fixtures', 'psd')
TIME_LIMIT = 20
MEMORY_LIMIT_KIB = int(2.5 * 1024 * 1024)


def fixture_paths():
    found = []
    for folder, _, names in os.walk(FIXTURES):
        found += [os.path.join(folder, n) for n in names if n.lower().endswith(('.psd', '.psb'))]
    return sorted(p for p in found if os.path.getsize(p) <= 8 * 1024 * 1024)


def mutate(data, rng):
    data = bytearray(data)
    if rng.random() < 0.2 and len(data) > 64:
        start = rng.randrange(len(data))
        data[start:start + rng.randint(4, 64)] = bytes(min(len(data) - start, 64))
    else:
        for _ in range(rng.randint(1, 16)):
            offset = rng.randrange(len(data))
            data[offset] = rng.choice([0x00, 0xFF, 0x7F, 0x80, rng.randrange(256)])
    return bytes(data)


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 300
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    if not os.path.isdir(FIXTURES):
        print('SKIP: the shared fixtures are absent')
        return 0
    rng = random.Random(seed)
    sources = fixture_paths()
    crashes, hangs, heavy, slowest, largest = [], [], [], (0.0, ''), (0, '')
    with tempfile.TemporaryDirectory() as work:
        for index in range(count):
            source = rng.choice(sources)
            with open(source, 'rb') as f:
                mutated = mutate(f.read(), rng)
            psd = os.path.join(work, f'{index}.psd')
            with open(psd, 'wb') as f:
                f.write(mutated)
            label = f'#{index} {os.path.relpath(source, FIXTURES)}'
            before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
            start = time.monotonic()
            try:
                run = subprocess.run([ENGINE, 'composite', psd, os.path.join(work, 'out.png')],
                                     capture_output=True, timeout=TIME_LIMIT)
                if run.returncode < 0:
                    crashes.append(f'{label}: signal {-run.returncode}')
            except subprocess.TimeoutExpired:
                hangs.append(label)
            took = time.monotonic() - start
            # The largest resident size of any child so far: it only grows when this one went higher.
            peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
            if peak > before:
                largest = max(largest, (peak, label))
                if peak > MEMORY_LIMIT_KIB:
                    heavy.append(f'{label}: {peak // 1024} MB')
            slowest = max(slowest, (took, label))
            os.remove(psd)
    print(f'{count} mutated composites (seed {seed}): {len(crashes)} crashed, {len(hangs)} past {TIME_LIMIT} s, '
          f'{len(heavy)} over 2.5 GB')
    print(f'slowest {slowest[0]:.2f} s ({slowest[1]}); largest {largest[0] // 1024} MB ({largest[1]})')
    for line in crashes + hangs + heavy:
        print('  ' + line)
    return 1 if crashes or hangs or heavy else 0


if __name__ == '__main__':
    sys.exit(main())
