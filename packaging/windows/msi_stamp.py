#!/usr/bin/env python3
"""Gives an MSI that wixl made the same bytes in every build.

wixl writes a fresh random package code (the summary information's
revision number) and the time of the build (created, last saved) into the
package's summary information stream. This sets the package code to the
one given and both times to the build's date, in place: the MSI is an OLE
compound file, the summary information one of its streams, and every
value changed keeps its size.

    msi_stamp.py PACKAGE.msi PACKAGE-CODE SECONDS-SINCE-1970
"""
import struct
import sys
import uuid

FREE, END_OF_CHAIN = 0xFFFFFFFF, 0xFFFFFFFE
SUMMARY = "\x05SummaryInformation"
PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM = 9, 12, 13
VT_LPSTR, VT_FILETIME = 30, 64


class CompoundFile:
    """The parts of an OLE compound file that locate a stream's bytes."""

    def __init__(self, data):
        if data[:8] != b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1":
            raise ValueError("not an OLE compound file")
        self.data = data
        self.sector = 1 << struct.unpack_from("<H", data, 0x1E)[0]
        self.mini = 1 << struct.unpack_from("<H", data, 0x20)[0]
        (fat_count, first_dir, _, self.cutoff, first_minifat, _,
         first_difat, difat_count) = struct.unpack_from("<8I", data, 0x2C)
        fat_sectors = [s for s in struct.unpack_from("<109I", data, 0x4C)
                       if s not in (FREE, END_OF_CHAIN)]
        per = self.sector // 4
        s = first_difat
        for _ in range(difat_count):
            if s in (FREE, END_OF_CHAIN):
                break
            entries = struct.unpack_from("<%dI" % per, data, self.offset(s))
            fat_sectors += [e for e in entries[:-1] if e not in (FREE, END_OF_CHAIN)]
            s = entries[-1]
        fat_sectors = fat_sectors[:fat_count]
        self.fat = []
        for s in fat_sectors:
            self.fat += struct.unpack_from("<%dI" % per, data, self.offset(s))
        self.minifat = []
        for s in self.chain(first_minifat):
            self.minifat += struct.unpack_from("<%dI" % per, data, self.offset(s))
        self.entries = []
        for s in self.chain(first_dir):
            for i in range(self.sector // 128):
                self.entries.append(self.offset(s) + 128 * i)
        root = self.entries[0]
        self.ministream = self.chain(struct.unpack_from("<I", data, root + 116)[0])

    def offset(self, sector):
        return (sector + 1) * self.sector

    def chain(self, start, table=None):
        table = self.fat if table is None else table
        out, s = [], start
        while s not in (FREE, END_OF_CHAIN):
            if s >= len(table) or len(out) > len(table):
                raise ValueError("broken sector chain")
            out.append(s)
            s = table[s]
        return out

    def entry(self, name):
        for at in self.entries:
            length = struct.unpack_from("<H", self.data, at + 64)[0]
            if length >= 2 and self.data[at:at + length - 2].decode("utf-16-le") == name:
                return at
        raise ValueError("no stream %r" % name)

    def stream_offsets(self, name):
        """The file offset of each byte of the stream `name`."""
        at = self.entry(name)
        start, size = struct.unpack_from("<II", self.data, at + 116)
        offsets = []
        if size < self.cutoff:
            for m in self.chain(start, self.minifat):
                base = m * self.mini
                sector = self.ministream[base // self.sector]
                first = self.offset(sector) + base % self.sector
                offsets += range(first, first + self.mini)
        else:
            for s in self.chain(start):
                offsets += range(self.offset(s), self.offset(s) + self.sector)
        return offsets[:size]


def stamp(path, package_code, epoch):
    data = bytearray(open(path, "rb").read())
    cf = CompoundFile(data)
    where = cf.stream_offsets(SUMMARY)
    stream = bytearray(data[o] for o in where)

    # Property set stream: header, one section; each property an id and
    # the offset of its typed value from the section's start.
    (section,) = struct.unpack_from("<I", stream, 44)
    _, count = struct.unpack_from("<II", stream, section)
    code = ("{%s}" % uuid.UUID(package_code)).upper().encode("ascii")
    filetime = (epoch + 11644473600) * 10000000
    done = set()
    for i in range(count):
        pid, at = struct.unpack_from("<II", stream, section + 8 + 8 * i)
        at += section
        (vt,) = struct.unpack_from("<I", stream, at)
        if pid == PID_REVNUMBER and vt == VT_LPSTR:
            (length,) = struct.unpack_from("<I", stream, at + 4)
            if length < len(code):
                raise ValueError("no room for the package code")
            value = code + b"\0" * (length - len(code))
            stream[at + 8:at + 8 + length] = value
            done.add(pid)
        elif pid in (PID_CREATE_DTM, PID_LASTSAVE_DTM) and vt == VT_FILETIME:
            struct.pack_into("<Q", stream, at + 4, filetime)
            done.add(pid)
    if done != {PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM}:
        raise ValueError("summary information lacks %s" % sorted(
            {PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM} - done))
    for o, b in zip(where, stream):
        data[o] = b
    # The folder entries' own creation and modification times.
    for at in cf.entries:
        struct.pack_into("<QQ", data, at + 100, 0, 0)
    open(path, "wb").write(data)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    stamp(sys.argv[1], sys.argv[2], int(sys.argv[3]))
