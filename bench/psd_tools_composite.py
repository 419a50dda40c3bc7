"""The psd-tools baseline for bench/composite.sh: composite(force=True) of
one file saved as a JPEG at quality 92. Run with Debian's /usr/bin/python3."""
import sys

from psd_tools import PSDImage

image = PSDImage.open(sys.argv[1]).composite(force=True)
image.convert("RGB").save(sys.argv[2], quality=92)
