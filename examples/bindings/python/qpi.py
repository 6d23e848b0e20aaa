"""QPI_GetInfo for Python (ctypes), on Windows and on Linux.

    import qpi
    try:
        record = qpi.lookup("Office-1", "Northwind Laser 5100")
        print(record.file_name, record.run)
    except qpi.NoMatch:
        print("no description file names the driver")
    except qpi.Failed as e:
        print("failed: last error", e.error, "size", e.needed)

Names may be str or bytes; one with a NUL inside raises ValueError, as
the library would read it only up to the NUL. A str is encoded as the
library takes its strings: in the system's ANSI code page on Windows
("mbcs"), in the locale's encoding on Linux; the record's strings come
back decoded the same way. A str that encoding cannot spell raises
UnicodeEncodeError before the library is called. The Python's bitness
picks the DLL on Windows: a 32-bit Python loads the x86 DLL, a 64-bit one
the x64 DLL.

    python3 qpi.py [--library PATH] PRINTER [DRIVER]
"""
import ctypes
import locale
import os
import sys
from collections import namedtuple

OK, NO_MATCH, FAILED = 1, 0, -1
# What a call reports through pcbNeeded when it fails before it knows the
# record's size.
SIZE_UNKNOWN = 100

if os.name == "nt":
    DEFAULT_LIBRARY = "R_EDIV32.DLL"
    ENCODING = "mbcs"  # the ANSI code page
else:
    DEFAULT_LIBRARY = "libr_ediv32.so.1"
    ENCODING = locale.getpreferredencoding(False)


class QPI_INFO_1(ctypes.Structure):
    _fields_ = [(name, ctypes.c_char_p) for name in
                ("pFileName", "pRunEntry", "pEnvEntry", "pTmsEntry",
                 "pRcvEntry")]


Record = namedtuple("Record", "file_name run env tms rcv")


def load(path=DEFAULT_LIBRARY):
    """The library's QPI_GetInfo, with its argument types."""
    if os.name == "nt":
        # WinDLL is __stdcall on 32-bit Python and the same as CDLL on
        # 64-bit; use_last_error keeps GetLastError for ctypes.get_last_error.
        lib = ctypes.WinDLL(path, use_last_error=True)
    else:
        lib = ctypes.CDLL(path, use_errno=True)
    get = lib.QPI_GetInfo
    get.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_uint32,
                    ctypes.c_void_p, ctypes.c_uint32,
                    ctypes.POINTER(ctypes.c_uint32)]
    get.restype = ctypes.c_int
    return get


class NoMatch(LookupError):
    """Result 0: no description file beside the library names the
    printer's driver."""


class Failed(Exception):
    """Result -1. error: the last error just after the call (see
    last_error). needed: what the call reported through pcbNeeded, 100
    before the record's size was known, 0 when it refused its arguments
    and wrote none."""

    def __init__(self, error, needed):
        super().__init__("QPI_GetInfo failed: last error %d, size %d"
                         % (error, needed))
        self.error, self.needed = error, needed


def _encode(name):
    if isinstance(name, str):
        name = name.encode(ENCODING)
    elif name is not None and not isinstance(name, bytes):
        raise TypeError("a printer or driver name is str or bytes, not %s"
                        % type(name).__name__)
    if name is not None and b"\0" in name:
        raise ValueError("a printer or driver name holds a NUL byte")
    return name


def _decode(value):
    return value.decode(ENCODING, errors="replace")


def last_error():
    """Why the last call failed: GetLastError on Windows, on Linux the
    errno of r_ediv32.h's table (ENXIO for 1801, and so on)."""
    return ctypes.get_last_error() if os.name == "nt" else ctypes.get_errno()


def lookup(printer, driver=None, get=None):
    """The printer's record; driver None (or "") asks the print spooler.
    Raises NoMatch for result 0 and Failed for -1."""
    get = get or load()
    printer, driver = _encode(printer), _encode(driver)
    # The first call's buffer has the 100 bytes a failure before the size
    # reports, so -1 with 100 is that failure and never a record that did
    # not fit; only a larger size is worth a second call.
    buf = ctypes.create_string_buffer(SIZE_UNKNOWN)
    needed = ctypes.c_uint32(0)
    result = get(printer, driver, 1, buf, len(buf), ctypes.byref(needed))
    error = last_error()
    if result == FAILED and len(buf) < needed.value <= 0x10000:
        buf = ctypes.create_string_buffer(needed.value)
        result = get(printer, driver, 1, buf, len(buf), ctypes.byref(needed))
        error = last_error()
    if result == NO_MATCH:
        raise NoMatch(printer, driver)
    if result != OK:
        raise Failed(error, needed.value)
    info = QPI_INFO_1.from_buffer(buf)
    return Record(*(_decode(getattr(info, name)) for name, _ in
                    QPI_INFO_1._fields_))


def main(argv):
    args = argv[1:]
    library = DEFAULT_LIBRARY
    if args[:1] == ["--library"] and len(args) >= 2:
        library, args = args[1], args[2:]
    if not 1 <= len(args) <= 2:
        print("usage: qpi.py [--library PATH] PRINTER [DRIVER]",
              file=sys.stderr)
        return 64
    try:
        record = lookup(args[0], args[1] if len(args) > 1 else None,
                        load(library))
    except NoMatch:
        print("no description file names the driver", file=sys.stderr)
        return 1
    except Failed as e:
        print("failed: last error %d, size %d" % (e.error, e.needed),
              file=sys.stderr)
        return 2
    for value in record:
        print(value)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
