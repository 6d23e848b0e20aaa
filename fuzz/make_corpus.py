#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/TARGET/.

Each seed is a description file (the bundled examples, or a small one made
here to show one rule of the format) wrapped in the input layout that its
target reads; see the comment at the top of each target's source. The
inputs kept from long runs, in fuzz/corpus/TARGET/merged/, are left alone.
Run it again after changing a layout:

    python3 fuzz/make_corpus.py
"""
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent
EXAMPLES = HERE.parent / "examples" / "descfiles"


def desc(driver, entries, eol=b"\n", head=b""):
    lines = [b"[Install]", b"DRVNAME=" + driver]
    lines += [b'REGENTER="%s","%s"' % (k, v) for k, v in entries]
    return head + eol.join(lines) + eol


FOUR = [(b"Q_PRUN", b"run.exe"), (b"Q_PENV", b"env"), (b"Q_PTMS", b"30"),
        (b"Q_PRCV", b"rcv.dll")]

# Small files, one rule each.
FILES = {
    "plain": desc(b"Acme Laser", FOUR),
    "crlf": desc(b"Acme Laser", FOUR, eol=b"\r\n"),
    "cr_only": desc(b"Acme Laser", FOUR, eol=b"\r"),
    "backslash": desc(b"Acme", [(b"Q_PRUN", b"\\\\\\SRV\\SHARE"),
                                (b"Q_PENV", b"\\x"), (b"Q_PTMS", b"\\"),
                                (b"Q_PRCV", b"C:\\R.DLL")]),
    "ctrl_z": desc(b"Acme", FOUR[:2]) + b"\x1a" +
              b'REGENTER="Q_PTMS","after"\n',
    "nul": b'[Install]\nDRVNAME=Ac\x00me\nREGENTER="Q_PRUN","r\x00un"\n'
           b'REGENTER="Q_PENV"\x00,"e"\n',
    "sections": b'[Notes]\nREGENTER="Q_PRUN","notes"\n' +
                desc(b"Acme", FOUR) + b'[Install]\nDRVNAME=Other\n',
    "profile_rules": b"\xef\xbb\xbf; comment\n [ install ] \n"
                     b"  drvname = \"Acme Laser\" \n"
                     b"DRVNAME=second\n"
                     b'regenter="q_prun_x","first"\n'
                     b'REGENTER="Q_PRUN",""\n'
                     b'REGENTER="Q_PRUN","second"\n',
    "long": b"[Install]\nDRVNAME=" + b"D" * 70 + b"\n"
            b'REGENTER="Q_PRUN","' + b"v" * 64 + b'"\n'
            b'REGENTER="Q_PENV","' + b"w" * 63 + b'"\n'
            b'REGENTER="Q_PTMS","' + b"x" * 330 + b'"\n',
}
# The scheduler's answers: as CUPS sends them, and the ways a hostile one
# has tried to frame them. Limits: 0, 16, 4096 or 1 MiB (index).
IPP_OK = (b"\x02\x00\x00\x00\x00\x00\x00\x01\x01"
          b"\x47\x00\x12attributes-charset\x00\x05utf-8\x03")
CUPS_HEAD = (b"HTTP/1.1 200 OK\r\nConnection: close\r\n"
             b"Content-Language: en_US\r\nContent-Type: application/ipp\r\n"
             b"Date: Wed, 23 Dec 2026 10:00:00 GMT\r\n"
             b"Accept-Encoding: gzip, deflate, identity\r\n"
             b"Server: CUPS/2.4 IPP/2.1\r\nX-Frame-Options: DENY\r\n"
             b"Content-Security-Policy: frame-ancestors 'none'\r\n")


def chunks(body, size):
    out = b""
    for i in range(0, len(body), size):
        piece = body[i:i + size]
        out += b"%x\r\n" % len(piece) + piece + b"\r\n"
    return out + b"0\r\n\r\n"


def cups_answer(body):
    """An answer of a CUPS 2.4 scheduler to the library's own request, as
    received: its header, then `body`."""
    return (b"HTTP/1.0 200 OK\r\n"
            b"Content-Language: en\r\n"
            b"Content-Length: %d\r\n"
            b"Content-Type: application/ipp\r\n"
            b"Date: Thu, 24 Dec 2026 23:36:59 GMT\r\n"
            b"Accept-Encoding: gzip, deflate, identity\r\n"
            b"Server: CUPS/2.4 IPP/2.1\r\n"
            b"X-Frame-Options: DENY\r\n"
            b"Content-Security-Policy: frame-ancestors 'none'\r\n"
            b"\r\n" % len(body)) + body


# Two answers as received: the make-and-model of a printer, and a printer
# the scheduler does not know.
CUPS_REAL_OK = cups_answer(
    b'\x02\x00\x00\x00\x00\x00\x00\x01\x01G\x00\x12attributes-charset\x00\x05utf-8H\x00\x1battributes-natural-language\x00\x02en\x04A\x00\x16printer-make-and-model\x00\x0cAcme Laser 5\x03')
CUPS_REAL_NOT_FOUND = cups_answer(
    b'\x02\x00\x04\x06\x00\x00\x00\x04\x01G\x00\x12attributes-charset\x00\x05utf-8H\x00\x1battributes-natural-language\x00\x02enA\x00\x0estatus-message\x00$The printer or class does not exist.\x03')

HTTP_CASES = [
    ("cups_real_ok", 3, CUPS_REAL_OK),
    ("cups_real_not_found", 3, CUPS_REAL_NOT_FOUND),
    ("cups_length", 3, CUPS_HEAD + b"Content-Length: %d\r\n\r\n" %
     len(IPP_OK) + IPP_OK),
    ("cups_chunked", 3, CUPS_HEAD + b"Transfer-Encoding: chunked\r\n\r\n" +
     chunks(IPP_OK, 7)),
    ("chunk_ext", 3, b"HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n"
     b"\r\n5;name=x\r\nhello\r\n0\r\nTrailer: y\r\n\r\n"),
    ("close_delimited", 2, b"HTTP/1.0 200 OK\nContent-Type: application/ipp"
     b"\n\n" + IPP_OK),
    ("unauthorized", 3, b"HTTP/1.1 401 Unauthorized\r\n"
     b"WWW-Authenticate: Basic realm=\"CUPS\"\r\nContent-Length: 0\r\n\r\n"),
    ("empty_length_at_end", 3, b"HTTP/1.1 200 OK\r\nX-Pad: " + b"p" * 40 +
     b"\r\nContent-Length:\r\n\r\n"),
    ("folded_length", 3, b"HTTP/1.1 200 OK\r\nContent-Length:\r\n 91\r\n"
     b"\r\n"),
    ("length_junk", 3, b"HTTP/1.1 200 OK\r\nContent-Length: 91xyz\r\n\r\n"),
    ("status_2000", 3, b"HTTP/1.0 2000 OK\r\nContent-Length: 0\r\n\r\n"),
    ("both_framings", 3, b"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n"
     b"Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"),
    ("too_large", 1, b"HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n"),
    ("two_lengths", 3, b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n"
     b"content-length: 02\r\n\r\nok"),
    ("header_no_end", 3, b"HTTP/1.1 200 OK\r\nX-Padding: " + b"x" * 200),
    ("lf_cr_lf", 3, b"HTTP/1.1 200 OK\n\r\nbody"),
    # A bare CR inside a line, and field names that are not tokens.
    ("bare_cr_status", 3, b"HTTP/1.1 200 OK\rContent-Length: 1\r\n\r\nab"),
    ("bare_cr_field", 3,
     b"HTTP/1.1 200 OK\r\nX: a\rContent-Length: 1\r\n\r\nabcd"),
    ("blank_in_name", 3, b"HTTP/1.1 200 OK\r\nContent Length: 1\r\n\r\nx"),
    ("high_byte_in_name", 3,
     b"HTTP/1.1 200 OK\r\nContent\xe9Length: 1\r\n\r\nx"),
    ("token_name", 3, b"HTTP/1.1 200 OK\r\n!#$%&'*+-.^_`|~09AZaz: x\r\n"
     b"Content-Length: 2\r\n\r\nab"),
]
# One field line of each kind that must be refused, in an answer without
# a body.
HTTP_CASES += [
    (name, 3, b"HTTP/1.1 200 OK\r\n" + line + b"\r\nContent-Length: 0\r\n\r\n")
    for name, line in [("cr_cr_lf", b"X: a\r"), ("del_in_name", b"X\x7fY: 1"),
                       ("nul_in_name", b"X\x00Y: 1"),
                       ("nul_in_value", b"X: a\x00b"),
                       ("paren_in_name", b"X(Y): 1")]]
# Chunked bodies: complete at the blank line behind the trailer, whatever
# follows; cut without it; refused at a size past the limit (1 MiB here)
# before its line ends, and at a trailer line that is no field.
CHUNKED = b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
HTTP_CASES += [
    (name, 3, CHUNKED + body) for name, body in [
        ("chunk_trailers", b"3\r\nabc\r\n0\r\nX-A: 1\r\nX-B: x y\r\n\r\n"),
        ("chunk_trailers_lf", b"3\nabc\n0\nX-A: 1\n\n"),
        ("chunk_bytes_behind", b"3\r\nabc\r\n0\r\n\r\nHTTP/1.1 200 OK\r\n"),
        ("chunk_no_blank_line", b"3\r\nabc\r\n0\r\n"),
        ("chunk_trailer_cut", b"0\r\nX-A: 1\r"),
        ("chunk_size_past_limit", b"100001"),
        ("chunk_sizes_past_limit", b"5\r\nhello\r\nFFFFC\r\n"),
        ("chunk_size_at_limit", b"100000\r\n" + b"x" * 64),
        ("chunk_trailer_no_colon", b"0\r\nX-A\r\n\r\n"),
        ("chunk_trailer_folded", b"0\r\nX-A: 1\r\n 2\r\n\r\n"),
        ("chunk_trailer_bare_cr", b"0\r\nX-A: 1\rX-B: 2\r\n\r\n"),
        ("chunk_trailer_nul", b"0\r\nX-A: 1\x002\r\n\r\n"),
        ("chunk_blank_cr_cr", b"0\r\n\r\r\n"),
    ]]



def ipp_attr(tag, name, value):
    return (bytes([tag]) + struct.pack(">H", len(name)) + name +
            struct.pack(">H", len(value)) + value)


def ipp_message(groups, status=0, request_id=1, version=b"\x02\x00"):
    out = version + struct.pack(">HI", status, request_id)
    for tag, attrs in groups:
        out += bytes([tag]) + b"".join(attrs)
    return out + b"\x03"


IPP_OPERATION = (1, [ipp_attr(0x47, b"attributes-charset", b"utf-8"),
                     ipp_attr(0x48, b"attributes-natural-language", b"en")])


def ipp_model(*attrs, status=0):
    return ipp_message([IPP_OPERATION, (4, list(attrs))], status=status)


def lang(language, text):
    return (struct.pack(">H", len(language)) + language +
            struct.pack(">H", len(text)) + text)


MODEL = b"printer-make-and-model"
# fuzz_ipp: the bodies of real answers, then one rule each.
IPP_CASES = [
    ("cups_real_ok", CUPS_REAL_OK.split(b"\r\n\r\n", 1)[1]),
    ("cups_real_not_found", CUPS_REAL_NOT_FOUND.split(b"\r\n\r\n", 1)[1]),
    ("text", ipp_model(ipp_attr(0x41, MODEL, b"Acme Laser 5"))),
    ("name", ipp_model(ipp_attr(0x42, MODEL, b"Acme"))),
    ("keyword", ipp_model(ipp_attr(0x44, MODEL, b"acme"))),
    ("no_value", ipp_model(ipp_attr(0x13, MODEL, b""))),
    ("empty", ipp_model(ipp_attr(0x41, MODEL, b""))),
    ("nul", ipp_model(ipp_attr(0x41, MODEL, b"Ac\x00me"))),
    ("name_nul", ipp_model(ipp_attr(0x41, MODEL + b"\x00x", b"Acme"))),
    ("text_lang", ipp_model(ipp_attr(0x35, MODEL, lang(b"en", b"Acme")))),
    ("name_lang", ipp_model(ipp_attr(0x36, MODEL, lang(b"de", b"Acme")))),
    ("lang_over", ipp_model(ipp_attr(0x35, MODEL, lang(b"en", b"Acme")[:-1]))),
    ("lang_long", ipp_model(ipp_attr(0x35, MODEL, lang(b"e" * 64, b"A")))),
    ("second_value", ipp_model(ipp_attr(0x41, MODEL, b"One"),
                               ipp_attr(0x41, b"", b"Two"))),
    ("mixed_lang", ipp_model(ipp_attr(0x41, MODEL, b"One"),
                             ipp_attr(0x35, b"", lang(b"en", b"Two")))),
    ("mixed_bad", ipp_model(ipp_attr(0x41, MODEL, b"One"),
                            ipp_attr(0x44, b"", b"two"))),
    ("no_value_then_bytes", ipp_model(ipp_attr(0x13, MODEL, b""),
                                      ipp_attr(0x13, b"", b"Late"))),
    ("second_attr", ipp_model(ipp_attr(0x41, MODEL, b"One"),
                              ipp_attr(0x41, MODEL, b"Two"))),
    ("first_not_text", ipp_model(ipp_attr(0x44, MODEL, b"one"),
                                 ipp_attr(0x41, MODEL, b"Two"))),
    ("upper_name", ipp_model(ipp_attr(0x41, MODEL.upper(), b"One"))),
    ("operation_group", ipp_message([
        (1, IPP_OPERATION[1] + [ipp_attr(0x41, MODEL, b"Op")]),
        (4, [ipp_attr(0x41, MODEL, b"Printer")])])),
    ("two_printer_groups", ipp_message([
        IPP_OPERATION, (4, [ipp_attr(0x21, b"n", b"\0\0\0\1")]),
        (4, [ipp_attr(0x41, MODEL, b"Second")])])),
    ("operation_late", ipp_message([IPP_OPERATION, (4, []),
                                    (1, [])])),
    ("value_first", ipp_message([(1, [ipp_attr(0x41, b"", b"x")])])),
    ("extension_tag", ipp_model(b"\x7f\x00\x00\x00\x41" +
                                ipp_attr(0x41, MODEL, b"Ext")[1:])),
    ("extension_high", ipp_model(b"\x7f\x80\x00\x00\x41" +
                                 ipp_attr(0x41, MODEL, b"Ext")[1:])),
    ("integer_short", ipp_model(ipp_attr(0x21, b"n", b"\0\0\1"))),
    ("boolean", ipp_model(ipp_attr(0x22, b"b", b"\1"))),
    ("date", ipp_model(ipp_attr(0x31, b"d", b"\0" * 11))),
    ("resolution", ipp_model(ipp_attr(0x32, b"r", b"\0" * 9))),
    ("range_after_integer", ipp_model(ipp_attr(0x21, b"n", b"\0\0\0\1"),
                                      ipp_attr(0x33, b"", b"\0" * 8))),
    ("collection", ipp_model(
        ipp_attr(0x34, b"media-col", b""), ipp_attr(0x4a, b"", b"x"),
        ipp_attr(0x21, b"", b"\0\0\0\1"), ipp_attr(0x37, b"", b""),
        ipp_attr(0x41, MODEL, b"After"))),
    ("collection_open", ipp_model(ipp_attr(0x34, b"c", b""))),
    ("collection_deep", ipp_model(
        *([ipp_attr(0x34, b"c", b"")] +
          [ipp_attr(0x4a, b"", b"m") + ipp_attr(0x34, b"", b"")] * 11 +
          [ipp_attr(0x37, b"", b"")] * 12))),
    ("end_collection_top", ipp_model(ipp_attr(0x37, b"", b""))),
    ("member_top", ipp_model(ipp_attr(0x4a, b"", b"m"))),
    ("no_end", ipp_model(ipp_attr(0x41, MODEL, b"Acme"))[:-1]),
    ("short_header", b"\x02\x00\x00"),
    ("status_not_found", ipp_model(status=0x0406)),
    ("out_of_band_value", ipp_model(ipp_attr(0x10, MODEL, b"xyz"))),
    ("octets", ipp_model(ipp_attr(0x30, b"o", b"\xff\x00"),
                         ipp_attr(0x41, MODEL, b"Acme"))),
    ("reserved_group", ipp_message([(7, [ipp_attr(0x41, MODEL, b"R")])])),
]

EXAMPLE_FILES = sorted(EXAMPLES.glob("*.DAT"))


# The targets whose seeds this script writes.
MADE_HERE = ("fuzz_entry", "fuzz_http", "fuzz_ipp", "fuzz_profile",
             "fuzz_query", "fuzz_server", "fuzz_wildcard")


def write(target, name, data):
    assert target in MADE_HERE, target
    d = HERE / "corpus" / target
    d.mkdir(parents=True, exist_ok=True)
    (d / name).write_bytes(data)


def main():
    # The seeds are the files directly in corpus/TARGET/; what fuzzing
    # found and was kept is in corpus/TARGET/merged/, and stays, as do the
    # answers of a real scheduler in corpus/fuzz_ipp/captured/. Only the
    # targets made here are emptied: fuzz_entry_diff's seeds are kept as
    # they are.
    for target in MADE_HERE:
        for f in (HERE / "corpus" / target).glob("*"):
            if f.is_file():
                f.unlink()

    examples = [(p.stem.lower(), p.read_bytes()) for p in EXAMPLE_FILES]

    # fuzz_entry: capacity, mode, [s,] component [, section, entry key],
    # file.
    entry_cases = [
        ("plain", 64, b"Q_PRUN", FILES["plain"]),
        ("crlf_small", 4, b"Q_PENV", FILES["crlf"]),
        ("cr_only", 64, b"Q_PTMS", FILES["cr_only"]),
        ("backslash", 32, b"Q_PRUN", FILES["backslash"]),
        ("ctrl_z", 64, b"Q_PTMS", FILES["ctrl_z"]),
        ("nul", 64, b"Q_PRUN", FILES["nul"]),
        ("sections", 8, b"Q_PRUN", FILES["sections"]),
        ("first_wins", 64, b"Q_PRUN", FILES["profile_rules"]),
        ("long", 255, b"Q_PENV", FILES["long"]),
    ]
    for name, cap, key, data in entry_cases:
        write("fuzz_entry", name, bytes([cap, 0]) + key + b"\0" + data)
    # The text starts s + 1 bytes before the end of the text reader's first
    # block (kFileBlockSize bytes): a CR LF split by it, and an entry line
    # cut by it.
    crlf = FILES["crlf"]
    cr = crlf.index(b'\r\nREGENTER="Q_PENV"')
    write("fuzz_entry", "block_crlf",
          bytes([64, 2, cr]) + b"Q_PRUN\0" + crlf)
    plain = FILES["plain"]
    mid = plain.index(b'"env"') + 2
    write("fuzz_entry", "block_line",
          bytes([64, 2, mid - 1]) + b"Q_PENV\0" + plain)
    # A line one character longer than the longest piece (309 characters),
    # whose second piece is a section header: where the pieces are cut
    # decides which lines the reader sees.
    write("fuzz_entry", "piece_header",
          bytes([64, 0]) + b"Q_PRUN\0" + b";" + b"x" * 308 +
          b'[Install]\nREGENTER="Q_PRUN","v"\n')
    write("fuzz_entry", "quoted_reader",
          bytes([64, 1]) + b"Q_PRCV\0Install\0REGENTER\0" + FILES["plain"])
    for stem, data in examples[:1]:
        write("fuzz_entry", "example_" + stem,
              bytes([64, 0]) + b"Q_PENV\0" + data)

    # fuzz_profile: size, flags, section, key, default, file.
    profile_cases = [
        ("plain", 64, 0, b"Install", b"DRVNAME", b"", FILES["plain"]),
        ("size_1", 1, 0, b"Install", b"DRVNAME", b"dflt", FILES["plain"]),
        ("size_5_quoted", 5, 0, b"install", b" drvname ", b"",
         FILES["profile_rules"]),
        ("nul", 16, 0, b"Install", b"DRVNAME", b"x", FILES["nul"]),
        ("cr_only", 20, 0, b"Install", b"DRVNAME", b"", FILES["cr_only"]),
        ("missing_key", 8, 0, b"Install", b"NOPE", b"default",
         FILES["crlf"]),
        ("second_section", 64, 0, b"Notes", b"REGENTER", b"",
         FILES["sections"]),
        ("long_value", 40, 0, b"Install", b"DRVNAME", b"", FILES["long"]),
        ("missing_file", 6, 0x08, b"Install", b"DRVNAME", b"fallback", b""),
        ("size_0", 0, 0, b"Install", b"DRVNAME", b"x", FILES["plain"]),
    ]
    for name, size, flags, sec, key, dflt, data in profile_cases:
        write("fuzz_profile", name,
              bytes([size, flags]) + sec + b"\0" + key + b"\0" + dflt +
              b"\0" + data)
    for stem, data in examples[1:2]:
        write("fuzz_profile", "example_" + stem,
              bytes([64, 0]) + b"Install\0DRVNAME\0\0" + data)

    # fuzz_wildcard: pattern, name, second name.
    wildcard_cases = [
        ("desc_match", b"Q_P?????.DAT", b"Q_P00001.DAT", b"q_p00001.dat"),
        ("desc_short", b"Q_P?????.DAT", b"q_p.dat", b"Q_P.DAT"),
        ("desc_six", b"Q_P?????.DAT", b"Q_P123456.DAT", b"Q_P12345.DAT"),
        ("dot_inside", b"Q_P?????.DAT", b"Q_P1.2.DAT", b"Q_P1.DAT.BAK"),
        ("trailing", b"ab??", b"ab", b"abc"),
        ("high_bytes", b"\xe9?\xc9", b"\xe9x\xc9", b"\xc9x\xe9"),
        ("literal", b"readme.txt", b"README.TXT", b"readme.txt"),
    ]
    for name, pattern, n1, n2 in wildcard_cases:
        write("fuzz_wildcard", name, pattern + b"\0" + n1 + b"\0" + n2)

    # fuzz_query: first name, second name (255: none), buffer, flags, fault
    # kind, driver, [length of the first file,] files.
    def query(first, second, buf, flags, driver, a, b=None, kind=0):
        head = bytes([first, second, buf, flags, kind]) + driver + b"\0"
        if b is None:
            return head + a
        return head + struct.pack("<H", len(a)) + a + b

    query_cases = [
        ("plain", query(0, 255, 255, 0, b"Acme Laser", FILES["plain"])),
        ("too_small", query(2, 255, 20, 0, b"ACME LASER", FILES["crlf"])),
        ("no_buffer", query(3, 255, 0, 0, b"Acme Laser", FILES["plain"])),
        ("spooler", query(4, 255, 255, 1, b"Acme", FILES["backslash"])),
        ("no_driver", query(0, 255, 255, 3, b"", FILES["plain"])),
        ("incomplete", query(0, 255, 255, 0, b"Acme", FILES["ctrl_z"])),
        ("case_twins", query(1, 0, 255, 0, b"Acme Laser", FILES["plain"],
                             FILES["crlf"])),
        ("odd_and_valid", query(6, 5, 255, 0, b"Acme Laser", FILES["plain"],
                                FILES["cr_only"])),
        ("link", query(11, 10, 255, 0, b"Acme Laser", FILES["plain"])),
        ("alloc_fail", query(0, 255, 255, 0x30, b"Acme Laser",
                             FILES["plain"])),
        # The second text read fails (kind 6); the profile read of the first
        # of two files fails (kind 4), so the second one is taken.
        ("read_fail", query(0, 255, 255, 0x20, b"Acme Laser",
                            FILES["plain"], kind=6)),
        ("profile_fail", query(0, 2, 255, 0x10, b"Acme Laser",
                               FILES["plain"], FILES["crlf"], kind=4)),
    ]
    for name, data in query_cases:
        write("fuzz_query", name, data)
    for stem, data in examples:
        driver = b"Northwind Laser 5100" if stem.endswith("1") else \
            b"Contoso InkJet 300"
        write("fuzz_query", "example_" + stem,
              query(0, 255, 255, 0, driver, data))

    # fuzz_server: ippPort() as 4 bytes, the server's name.
    server_cases = [
        ("socket", 631, b"/run/cups/cups.sock"),
        ("host_port", 631, b"printsrv.example:8631"),
        ("v6_bracket", 631, b"[fe80::1%eth0]:631"),
        ("v6_bare", 631, b"::1"),
        ("port_wraps", 631, b"127.0.0.1:99999"),
        ("default_wraps", 99999, b"127.0.0.1"),
        ("default_negative", -1, b"localhost"),
        ("zeros", 631, b"host:0000631"),
    ]
    for name, port, text in server_cases:
        write("fuzz_server", name, struct.pack(">i", port) + text)

    # fuzz_client_conf: piece size, a client.conf (its NUL-separated
    # pieces are the environment's values too).
    conf_cases = [
        ("plain", 7, b"ServerName printsrv:8631\nUser alice\n"
                     b"Encryption Never\n"),
        ("comments", 3, b"# note\nServerName a # c\nUser b\\#c#d\n"),
        ("blanks_case", 1, b" \t\fsErVeRnAmE\v a b \t\nENCRYPTION required\n"),
        ("cr_lines", 5, b"ServerName a\rUser b\r\nEncryption always"),
        ("long_line", 64, b"x" * 1023 + b"ServerName b\n" + b"y" * 1030 +
                          b"\nUser " + b"u" * 100 + b"\n"),
        ("no_values", 2, b"ServerName\nUser \nEncryption\t\n<Location />\n"),
        ("nul_values", 9, b"User x\x00ServerName b\n\x00h:99abc/version=1.0"
                          b"\x00 +4295032831\x00[::1]:5"),
        ("server_names", 4, b"ServerName [fe80::1]:631/x\x00::1\x00h:0"
                            b"\x00/p:5\x00h:-1"),
    ]
    for name, piece, data in conf_cases:
        write("fuzz_client_conf", name, bytes([piece]) + data)

    # fuzz_http: piece size, body limit, the answer.
    for name, limit, data in HTTP_CASES:
        write("fuzz_http", name, bytes([7, limit]) + data)

    for name, data in IPP_CASES:
        write("fuzz_ipp", name, data)


if __name__ == "__main__":
    main()
