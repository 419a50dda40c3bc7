"""The baseline for bench/psd_read.sh: psd-tools opening each file and
reading every layer's pixels. Prints one line per file: seconds (best of
three) and the file name. Run with Debian's /usr/bin/python3."""
import sys
import time

from psd_tools import PSDImage


def read_all(path):
    psd = PSDImage.open(path)
    for layer in psd.descendants():
        if layer.has_pixels():
            layer.numpy()


for path in sys.argv[1:]:
    best = None
    for _ in range(3):
        start = time.perf_counter()
        read_all(path)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    print(f"{best:.6f} {path}")
