#!/usr/bin/env python3
"""Prints the file version of a Windows program's version resource (the
fixed part, a.b.c.d), or nothing and exit 1 when it has none."""
import struct
import sys

data = open(sys.argv[1], "rb").read()
# VS_FIXEDFILEINFO begins with its signature, then the structure version,
# then the file version's high and low double words.
at = data.find(struct.pack("<I", 0xFEEF04BD))
if at < 0:
    sys.exit(1)
high, low = struct.unpack_from("<II", data, at + 8)
print(f"{high >> 16}.{high & 0xFFFF}.{low >> 16}.{low & 0xFFFF}")
