#!/usr/bin/env python3
"""Prints the file version of a Windows program's version resource.

The VS_FIXEDFILEINFO block of the resource starts with the signature
0xFEEF04BD, then the structure's version and the file version as two
32-bit words (major.minor, build.revision); it is printed as the MSI's
File table takes it, "major.minor.build.revision".

    pe_version.py PROGRAM.exe|LIBRARY.dll
"""
import struct
import sys

SIGNATURE = struct.pack("<I", 0xFEEF04BD)


def file_version(data):
    at = data.find(SIGNATURE)
    while at != -1 and at % 4:
        at = data.find(SIGNATURE, at + 1)
    if at == -1:
        raise ValueError("no version resource")
    ms, ls = struct.unpack_from("<II", data, at + 8)
    return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "rb") as f:
        print(file_version(f.read()))
