# The language bindings of examples/bindings/, built and run the way a
# program uses them. Sourced by the package checks (zip.sh calls
# check_bindings with the unpacked x64 README.txt); uses fail, work and
# driver from common.sh.
#
# No Windows runs here: every binding that can run does so against the
# Linux build of the library, whose record has the x64 layout (8-byte
# pointers, 32-bit sizes).
#   csharp  Qpi.cs and Lookup.cs compiled with Mono's mcs for x86 and x64;
#           the x64 program run under Mono (a dllmap names the .so)
#   python  qpi.py with str and bytes names, str encoded in the locale's
#           encoding: a UTF-8 driver name found in a UTF-8 locale, refused
#           before the call in an ASCII one
#   pascal  qpi.pas and lookup.dpr compiled with Free Pascal in Delphi mode
#           (-Mdelphi) and run; i386 too when fpc has an i386 compiler
#   vb6     Qpi.bas read, never run: no VB6 compiler runs here; its Declare
#           is held against the prototype in r_ediv32.h
# The Windows README shows each binding's declarations; the test
# public_text checks that it does.

bindings=examples/bindings

# The record of the example printer, as each lookup program prints it.
bindings_expected() {
  printf '%s\n' Q_P00001.DAT 'C:\QPRINT\NWRUN.EXE' '\\PRINTSRV\QPRINT\ENV' 30 NWRECV.DLL
}

check_binding_output() { # what actual
  [ "$2" = "$(bindings_expected)" ] || fail "$1 printed: $2"
}

check_csharp_binding() { # library dir
  local lib=$1 dir=$2 platform out
  for platform in x86 x64; do
    mcs -nologo -warnaserror -platform:$platform -out:"$dir/lookup-$platform.exe" \
      "$bindings/csharp/Qpi.cs" "$bindings/csharp/Lookup.cs" ||
      fail "the C# binding does not compile for $platform"
  done
  printf '<configuration>\n  <dllmap dll="R_EDIV32.DLL" target="%s"/>\n</configuration>\n' \
    "$lib" >"$dir/lookup-x64.exe.config"
  out=$(mono "$dir/lookup-x64.exe" Office "$driver") || fail "C#: $out"
  check_binding_output C# "$out"
  if mono "$dir/lookup-x64.exe" Office "No Such Driver" >/dev/null 2>&1; then
    fail "C#: a driver no file names gave a record"
  fi
}

check_python_binding() { # library dir
  local lib=$1 dir=$2 out
  out=$(python3 "$bindings/python/qpi.py" --library "$lib" Office "$driver") ||
    fail "Python: $out"
  check_binding_output Python "$out"

  # str in the locale's encoding: a copy of the library beside a file whose
  # DRVNAME and values are UTF-8.
  mkdir -p "$dir/utf8"
  cp "$(readlink -f "$lib")" "$dir/utf8/libr_ediv32.so.1"
  printf '[Install]\nDRVNAME=Caf\xc3\xa9 Laser\nREGENTER="Q_PRUN","\xc3\x9cber.exe"\nREGENTER="Q_PENV","E"\nREGENTER="Q_PTMS","1"\nREGENTER="Q_PRCV","R"\n' \
    >"$dir/utf8/Q_P00001.DAT"
  out=$(LC_ALL=C.UTF-8 PYTHONPATH=$bindings/python python3 - "$dir/utf8/libr_ediv32.so.1" <<'EOF'
import sys
import qpi
get = qpi.load(sys.argv[1])
by_str = qpi.lookup("Office", "Caf\u00e9 Laser", get)
by_bytes = qpi.lookup(b"Office", "Caf\u00e9 Laser".encode("utf-8"), get)
assert by_str is not None and by_str == by_bytes, (by_str, by_bytes)
assert by_str.run == "\u00dcber.exe", by_str.run
try:
    qpi.lookup("Office", 5100, get)
except TypeError:
    pass
else:
    raise AssertionError("a name that is no str or bytes was passed on")
print(by_str.file_name, by_str.run)
EOF
  ) || fail "Python, str in a UTF-8 locale: $out"
  [ "$out" = "Q_P00001.DAT $(printf '\xc3\x9c')ber.exe" ] || fail "Python printed: $out"
  # In an ASCII locale the same str cannot be spelled: refused with
  # UnicodeEncodeError before the library is called.
  out=$(LC_ALL=C PYTHONCOERCECLOCALE=0 PYTHONUTF8=0 PYTHONPATH=$bindings/python \
    python3 - "$dir/utf8/libr_ediv32.so.1" <<'EOF'
import sys
import qpi
try:
    qpi.lookup("Office", "Caf\u00e9 Laser", qpi.load(sys.argv[1]))
except UnicodeEncodeError:
    print("refused")
EOF
  ) || fail "Python, str in an ASCII locale: $out"
  [ "$out" = refused ] || fail "Python in an ASCII locale printed: $out"
}

check_pascal_binding() { # library dir
  local lib=$1 dir=$2 out
  mkdir -p "$dir/pascal"
  fpc -Mdelphi -vew -Sew -FE"$dir/pascal" -FU"$dir/pascal" -Fu"$bindings/pascal" \
    -Fl"$(dirname "$lib")" "$bindings/pascal/lookup.dpr" >"$dir/pascal/log" 2>&1 ||
    fail "the Pascal binding does not compile: $(cat "$dir/pascal/log")"
  out=$(LD_LIBRARY_PATH=$(dirname "$lib") "$dir/pascal/lookup" Office "$driver") ||
    fail "Pascal: $out"
  check_binding_output Pascal "$out"
  if fpc -Pi386 -iV >/dev/null 2>&1; then
    mkdir -p "$dir/pascal-i386"
    fpc -Pi386 -Mdelphi -vew -Sew -FE"$dir/pascal-i386" -FU"$dir/pascal-i386" \
      -Fu"$bindings/pascal" -Cn "$bindings/pascal/lookup.dpr" >"$dir/pascal-i386/log" 2>&1 ||
      fail "the Pascal binding does not compile for i386: $(cat "$dir/pascal-i386/log")"
    echo "package: the Pascal binding compiles for i386 (not linked or run: no i386 library here)"
  else
    echo "package: fpc has no i386 compiler here (Debian's fp-compiler for amd64 ships ppcx64 alone): the Pascal binding is built for x86-64 only"
  fi
}

# The VB6 Declare against the header's prototype: the same six argument
# names in the same order, each passed as the C type needs (a char pointer
# ByVal As String, QPI_DWORD ByVal As Long, the buffer ByRef As Any, the
# size's pointer ByRef As Long), an int result As Long, the x86 DLL by
# name, and the record's header read as five 4-byte pointers.
check_vb6_binding() {
  python3 - include/r_ediv32.h "$bindings/vb6/Qpi.bas" <<'EOF' || fail "the VB6 binding does not match r_ediv32.h"
import re, sys
header = open(sys.argv[1]).read()
bas = open(sys.argv[2]).read().replace(" _\n", " ")
proto = re.search(r"int QPI_CALL QPI_GetInfo\(([^)]*)\);", header)
assert proto, "no prototype in the header"
c_args = [re.sub(r"\s+", " ", a).strip() for a in proto.group(1).split(",")]
want = {"const char *": ("ByVal", "String"), "QPI_DWORD ": ("ByVal", "Long"),
        "unsigned char *": ("ByRef", "Any"), "QPI_DWORD *": ("ByRef", "Long")}
decl = re.search(r'Public Declare Function QPI_GetInfo Lib "R_EDIV32.DLL" \((.*?)\) As Long\n', bas)
assert decl, "no Declare Function QPI_GetInfo Lib \"R_EDIV32.DLL\" (...) As Long"
vb_args = [a.split() for a in decl.group(1).split(",")]
assert len(vb_args) == len(c_args), (vb_args, c_args)
for c, vb in zip(c_args, vb_args):
    m = re.match(r"(.*?)(\w+)$", c)
    ctype, name = m.group(1), m.group(2)
    assert vb[1] == name and vb[2] == "As", (c, vb)
    assert (vb[0], vb[3]) == want[ctype], (c, vb, want[ctype])
fields = re.search(r"typedef struct _QPI_INFO_1 \{(.*?)\}", header, re.S).group(1)
n = len(re.findall(r"char \*\w+;", fields))
assert n == 5, n
assert re.search(r"p\(%d\) As Long" % (n - 1), bas), "not five pointers"
assert "CopyMemory p(0), VarPtr(buf(0)), %d" % (4 * n) in bas, "not the 20-byte header"
print("package: the VB6 Declare matches r_ediv32.h (read only: no VB6 compiler runs here)")
EOF
}

check_bindings() {
  local dir=$work/bindings
  mkdir -p "$dir"
  cmake --preset release >/dev/null &&
    cmake --build --preset release --target r_ediv32 >/dev/null ||
    fail "the library for the bindings does not build"
  local lib=$PWD/build/release/bin/libr_ediv32.so.1
  check_csharp_binding "$lib" "$dir"
  check_python_binding "$lib" "$dir"
  check_pascal_binding "$lib" "$dir"
  check_vb6_binding
  echo "package: the bindings run against the 64-bit layout: C# (compiled for x86 and x64), Python (str and bytes), Pascal (fpc -Mdelphi)"
}
