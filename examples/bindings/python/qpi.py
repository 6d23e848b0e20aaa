"""QPI_GetInfo for Python (ctypes), on Windows and on Linux.

    import qpi
    record = qpi.lookup("Office-1", "Northwind Laser 5100")  # None: no record
    print(record.file_name, record.run)

Names may be str or bytes. A str is encoded as the library takes its
strings: in the system's ANSI code page on Windows ("mbcs"), in the
locale's encoding on Linux; the record's strings come back decoded the
same way. A str that encoding cannot spell raises UnicodeEncodeError
before the library is called. The Python's bitness picks the DLL on
Windows: a 32-bit Python loads the x86 DLL, a 64-bit one the x64 DLL.

    python3 qpi.py [--library PATH] PRINTER [DRIVER]
"""
import ctypes
import locale
import os
import sys
from collections import namedtuple

OK, NO_MATCH, FAILED = 1, 0, -1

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


def _encode(name):
    if name is None or isinstance(name, bytes):
        return name
    if isinstance(name, str):
        return name.encode(ENCODING)
    raise TypeError("a printer or driver name is str or bytes, not %s"
                    % type(name).__name__)


def _decode(value):
    return value.decode(ENCODING, errors="replace")


def last_error():
    """Why the last call failed: GetLastError on Windows, on Linux the
    errno of r_ediv32.h's table (ENOENT for 1801, and so on)."""
    return ctypes.get_last_error() if os.name == "nt" else ctypes.get_errno()


def lookup(printer, driver=None, get=None):
    """The printer's record, or None. driver None (or "") asks the print
    spooler."""
    get = get or load()
    printer, driver = _encode(printer), _encode(driver)
    needed = ctypes.c_uint32()
    get(printer, driver, 1, None, 0, ctypes.byref(needed))
    buf = ctypes.create_string_buffer(needed.value)
    if get(printer, driver, 1, buf, needed.value, ctypes.byref(needed)) != OK:
        return None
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
    record = lookup(args[0], args[1] if len(args) > 1 else None, load(library))
    if record is None:
        print("no record (last error %d)" % last_error(), file=sys.stderr)
        return 1
    for value in record:
        print(value)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
