# The language bindings of examples/bindings/, built and run the way a
# program uses them. Sourced by the package checks (zip.sh calls
# check_bindings); uses fail, work and driver from common.sh. To run them
# alone against the release build:
#   bash -c 'set -euo pipefail; export LC_ALL=C; . scripts/package/common.sh
#            . scripts/package/bindings.sh; check_bindings'
#
# No Windows runs here: every binding that can run does so against the
# Linux build of the library, whose record has the x64 layout (8-byte
# pointers, 32-bit sizes), found as a program finds it: libr_ediv32.so.1
# in the loader's path, with no file written beside the program.
#   csharp  Qpi.cs and Lookup.cs compiled with Mono's mcs for x86 and x64;
#           the x64 program run under Mono
#   python  qpi.py with str and bytes names, str encoded in the locale's
#           encoding: a UTF-8 driver name found in a UTF-8 locale, refused
#           before the call in an ASCII one
#   pascal  qpi.pas and lookup.dpr compiled with Free Pascal in Delphi mode
#           (-Mdelphi) and run; i386 too when fpc has an i386 compiler
#   vb6     Qpi.bas read, never run: no VB6 compiler runs here; its Declare
#           is held against the prototype in r_ediv32.h, its QpiLookup to
#           the others' outcomes, first buffer and NUL check
# Each lookup program that runs is held to every outcome, each against a
# folder made for it (check_binding_outcomes), and to the cost of a
# scheduler that never answers (check_silent_scheduler); each binding
# refuses a name with a NUL inside. The Windows README shows each
# binding's declarations; the test public_text checks that it does.

bindings=examples/bindings
built=$work/bindings # the programs, and a folder for each outcome

# The record of the example printer, as each lookup program prints it.
bindings_expected() {
  printf '%s\n' Q_P00001.DAT 'C:\QPRINT\NWRUN.EXE' '\\PRINTSRV\QPRINT\ENV' 30 NWRECV.DLL
}

# One value a line of a description file for the driver given, Q_PRUN,
# Q_PENV, Q_PTMS and Q_PRCV in that order; a value "-" is left out.
write_descfile() { # file driver run env tms rcv
  local file=$1 key value
  printf '[Install]\r\nDRVNAME=%s\r\n' "$2" >"$file"
  shift 2
  for key in Q_PRUN Q_PENV Q_PTMS Q_PRCV; do
    value=$1
    shift
    [ "$value" = - ] || printf 'REGENTER="%s","%s"\r\n' "$key" "$value" >>"$file"
  done
}

# A folder for each outcome, each with its own copy of the library, which
# answers from the description files beside itself:
#   record   the example file (116 bytes on x64: a second call fetches it)
#   exact    a record of exactly 100 bytes, the size a failure reports
#   missing  a file without a Q_PENV value
make_binding_folders() { # library dir
  local lib=$1 dir=$2 folder
  for folder in record exact missing; do
    mkdir -p "$dir/$folder"
    cp "$(readlink -f "$lib")" "$dir/$folder/libr_ediv32.so.1"
  done
  cp examples/descfiles/Q_P00001.DAT "$dir/record/"
  write_descfile "$dir/exact/Q_P00001.DAT" "Exact Laser" EXACT.EX 'C:\ENV\X' 12345678 R.DL
  write_descfile "$dir/missing/Q_P00001.DAT" "Missing Laser" RUN.EXE - 30 R.DLL
  # The 100 bytes are the point of the folder: held against the library.
  local size
  size=$(python3 - "$dir/exact/libr_ediv32.so.1" <<'EOF'
import ctypes, sys
needed = ctypes.c_uint32(0)
ctypes.CDLL(sys.argv[1]).QPI_GetInfo(b"Office", b"Exact Laser", 1, None, 0,
                                     ctypes.byref(needed))
print(needed.value)
EOF
  )
  [ "$size" = 100 ] || fail "the record of the 100-byte folder needs $size bytes"
}

# Runs a binding's lookup program against a folder: the library found by
# the loader, any scheduler the one named (never the machine's own).
run_binding() { # lang folder server args...
  local lang=$1 folder=$2 server=$3
  shift 3
  case "$lang" in
    C#) LD_LIBRARY_PATH=$folder CUPS_SERVER=$server mono "$built/lookup-x64.exe" "$@" ;;
    Python) LD_LIBRARY_PATH=$folder CUPS_SERVER=$server python3 "$bindings/python/qpi.py" "$@" ;;
    Pascal) LD_LIBRARY_PATH=$folder CUPS_SERVER=$server "$built/pascal/lookup" "$@" ;;
  esac
}

errno_number() { # name
  python3 -c 'import errno, sys; print(getattr(errno, sys.argv[1]))' "$1"
}

# What a lookup program prints, standard output and error together, and
# its exit status, against what it should: a failure's last error "any"
# where the library leaves the last error as it finds it.
expect_binding() { # lang case folder server status want args...
  local lang=$1 case=$2 folder=$3 server=$4 status=$5 want=$6 out rc=0
  shift 6
  out=$(run_binding "$lang" "$folder" "$server" "$@" 2>&1) || rc=$?
  case "$want" in
    *"last error any,"*) out=$(sed -E 's/last error -?[0-9]+,/last error any,/' <<<"$out") ;;
  esac
  [ "$rc" = "$status" ] && [ "$out" = "$want" ] ||
    fail "$lang, $case: exit $rc (want $status), printed: $out"
}

# Each outcome apart: the record (one that a second call fetches, and one
# of exactly 100 bytes that the first call holds), no file that names the
# driver, and failures with their last error and size: a missing value,
# refused arguments (no size written), no scheduler to ask, a printer name
# that no CUPS printer can have (never asked about).
check_binding_outcomes() { # lang dir
  local lang=$1 dir=$2 none=$2/no-scheduler.sock
  local refused unknown
  refused=$(errno_number ECONNREFUSED)
  unknown=$(errno_number ENXIO)
  expect_binding "$lang" "the record" "$dir/record" "$none" 0 \
    "$(bindings_expected)" Office "$driver"
  expect_binding "$lang" "a record of 100 bytes" "$dir/exact" "$none" 0 \
    "$(printf '%s\n' Q_P00001.DAT EXACT.EX 'C:\ENV\X' 12345678 R.DL)" Office "Exact Laser"
  expect_binding "$lang" "a driver no file names" "$dir/record" "$none" 1 \
    "no description file names the driver" Office "No Such Driver"
  expect_binding "$lang" "a missing value" "$dir/missing" "$none" 2 \
    "failed: last error any, size 100" Office "Missing Laser"
  expect_binding "$lang" "an empty printer name" "$dir/record" "$none" 2 \
    "failed: last error any, size 0" ""
  expect_binding "$lang" "no scheduler" "$dir/record" "$none" 2 \
    "failed: last error $refused, size 100" Office
  expect_binding "$lang" "a name no CUPS printer has" "$dir/record" "$none" 2 \
    "failed: last error $unknown, size 100" "No Such/Printer"
  echo "package: the $lang binding keeps the record, no match and each failure apart"
}

# A scheduler that accepts and never answers costs a lookup one bound of
# the library's 5 seconds, not one for each call: the first call's failure
# with 100 is the answer, and no second call waits again.
check_silent_scheduler() { # dir lang...
  local dir=$1 sock=$1/deaf.sock lang start took refused
  shift
  refused=$(errno_number ECONNREFUSED)
  python3 tests/spooler/fake_scheduler.py deaf "$sock" &
  local fake=$!
  # shellcheck disable=SC2064 # the pid of now
  trap "kill $fake 2>/dev/null; rm -rf '$work'" EXIT
  local tries=0
  until python3 -c 'import socket, sys
socket.socket(socket.AF_UNIX).connect(sys.argv[1])' "$sock" 2>/dev/null; do
    tries=$((tries + 1))
    [ "$tries" -lt 50 ] || fail "the silent scheduler does not listen on $sock"
    sleep 0.1
  done
  for lang in "$@"; do
    start=$(date +%s%N)
    expect_binding "$lang" "a silent scheduler" "$dir/record" "$sock" 2 \
      "failed: last error $refused, size 100" Office
    took=$((($(date +%s%N) - start) / 1000000))
    # At least the bound: the scheduler was asked and waited for; well
    # under two: it was asked once.
    [ "$took" -ge 4500 ] && [ "$took" -lt 7500 ] ||
      fail "$lang: a lookup against a silent scheduler took $took ms, not one bound of 5 s"
    echo "package: the $lang binding waits for a silent scheduler once ($took ms)"
  done
  kill "$fake"
  wait "$fake" 2>/dev/null || true
  trap 'rm -rf "$work"' EXIT
}

# The C# compiled for both platforms; the NUL check, a program of its own
# beside the x64 lookup.
check_csharp_binding() { # dir
  local dir=$1 platform
  for platform in x86 x64; do
    mcs -nologo -warnaserror -platform:$platform -out:"$dir/lookup-$platform.exe" \
      "$bindings/csharp/Qpi.cs" "$bindings/csharp/Lookup.cs" ||
      fail "the C# binding does not compile for $platform"
  done
  cat >"$dir/NulCheck.cs" <<'EOF'
// Each name with a NUL inside, the other as the example's: refused, where
// the library would find the example's record by the name's first part.
static class NulCheck
{
    static int Main(string[] args)
    {
        string[,] names = { { args[0] + "\0x", args[1] },
                            { args[0], args[1] + "\0x" } };
        for (int i = 0; i < 2; i++) {
            try {
                Qpi.Lookup(names[i, 0], names[i, 1]);
                System.Console.WriteLine("passed on");
                return 1;
            } catch (System.ArgumentException) {
            }
        }
        System.Console.WriteLine("refused");
        return 0;
    }
}
EOF
  mcs -nologo -warnaserror -platform:x64 -out:"$dir/nulcheck.exe" \
    "$bindings/csharp/Qpi.cs" "$dir/NulCheck.cs" || fail "the C# NUL check does not compile"
  local out
  out=$(LD_LIBRARY_PATH=$dir/record mono "$dir/nulcheck.exe" Office "$driver") ||
    fail "C#: a name with a NUL inside: $out"
}

check_python_binding() { # dir
  local dir=$1 out
  # A NUL inside a str or bytes name: refused, where the library would
  # find the example's record by the name's first part.
  out=$(PYTHONPATH=$bindings/python python3 - "$dir/record/libr_ediv32.so.1" "$driver" <<'EOF'
import sys
import qpi
get, driver = qpi.load(sys.argv[1]), sys.argv[2]
assert qpi.lookup("Office", driver, get).file_name == "Q_P00001.DAT"
for printer, name in (("Office\0x", driver), ("Office", driver + "\0x"),
                      (b"Office", driver.encode() + b"\0x")):
    try:
        qpi.lookup(printer, name, get)
    except ValueError:
        continue
    raise AssertionError("passed on: %r %r" % (printer, name))
print("refused")
EOF
  ) || fail "Python, a name with a NUL inside: $out"

  # str in the locale's encoding: a copy of the library beside a file whose
  # DRVNAME and values are UTF-8.
  mkdir -p "$dir/utf8"
  cp "$dir/record/libr_ediv32.so.1" "$dir/utf8/libr_ediv32.so.1"
  printf '[Install]\nDRVNAME=Caf\xc3\xa9 Laser\nREGENTER="Q_PRUN","\xc3\x9cber.exe"\nREGENTER="Q_PENV","E"\nREGENTER="Q_PTMS","1"\nREGENTER="Q_PRCV","R"\n' \
    >"$dir/utf8/Q_P00001.DAT"
  out=$(LC_ALL=C.UTF-8 PYTHONPATH=$bindings/python python3 - "$dir/utf8/libr_ediv32.so.1" <<'EOF'
import sys
import qpi
get = qpi.load(sys.argv[1])
by_str = qpi.lookup("Office", "Caf\u00e9 Laser", get)
by_bytes = qpi.lookup(b"Office", "Caf\u00e9 Laser".encode("utf-8"), get)
assert by_str == by_bytes, (by_str, by_bytes)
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

# Free Pascal: the lookup program, and the NUL check, a program of its own.
check_pascal_binding() { # library dir
  local lib=$1 dir=$2 out
  mkdir -p "$dir/pascal"
  cat >"$dir/pascal/nulcheck.dpr" <<'EOF'
{ Each name with a NUL inside, the other as the example's: refused, where
  the library would find the example's record by the name's first part. }
program nulcheck;
{$MODE DELPHI}
uses
  SysUtils, qpi;
var
  I: Integer;
  Names: array[0..1, 0..1] of AnsiString;
begin
  Names[0, 0] := AnsiString(ParamStr(1)) + #0'x';
  Names[0, 1] := AnsiString(ParamStr(2));
  Names[1, 0] := AnsiString(ParamStr(1));
  Names[1, 1] := AnsiString(ParamStr(2)) + #0'x';
  for I := 0 to 1 do
    try
      QpiLookup(Names[I, 0], Names[I, 1]);
      Writeln('passed on');
      Halt(1);
    except
      on EArgumentException do ;
    end;
  Writeln('refused');
end.
EOF
  local program
  for program in "$bindings/pascal/lookup.dpr" "$dir/pascal/nulcheck.dpr"; do
    fpc -Mdelphi -vew -Sew -FE"$dir/pascal" -FU"$dir/pascal" -Fu"$bindings/pascal" \
      -Fl"$(dirname "$lib")" "$program" >"$dir/pascal/log" 2>&1 ||
      fail "the Pascal binding does not compile: $(cat "$dir/pascal/log")"
  done
  out=$(LD_LIBRARY_PATH=$dir/record "$dir/pascal/nulcheck" Office "$driver") ||
    fail "Pascal: a name with a NUL inside: $out"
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
# name, and the record's header read as five 4-byte pointers; and its
# QpiLookup made as the other bindings' lookups are.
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
# The lookup as the other bindings make it: each name's NUL refused, the
# last error read after every call, the second call only for a size
# larger than the first buffer of 100 bytes.
body = bas[bas.index("Public Function QpiLookup"):]
assert re.search(r"ByRef LastError As Long,\s+ByRef Needed As Long\) As Long", body), "no LastError, Needed"
for name in ("Printer", "Driver"):
    assert "InStr(%s, vbNullChar) > 0" % name in body, "a NUL in %s passed on" % name
calls = re.findall(r"QpiLookup = QPI_GetInfo\(.*\)\n\s*LastError = Err.LastDllError\n", body)
assert len(calls) == 2 and body.count("QPI_GetInfo(") == 2, "a call without its last error"
assert re.search(r"size = QPI_SIZE_UNKNOWN\n\s*ReDim buf\(size - 1\)", body), "not a first buffer of 100"
assert "If QpiLookup = QPI_FAILED And Needed > size" in body, "a second call without a larger size"
print("package: the VB6 Declare matches r_ediv32.h, its lookup the others (read only: no VB6 compiler runs here)")
EOF
}

check_bindings() {
  local dir=$built lang
  mkdir -p "$dir"
  cmake --preset release >/dev/null &&
    cmake --build --preset release --target r_ediv32 >/dev/null ||
    fail "the library for the bindings does not build"
  local lib=$PWD/build/release/bin/libr_ediv32.so.1
  make_binding_folders "$lib" "$dir"
  check_csharp_binding "$dir"
  check_python_binding "$dir"
  check_pascal_binding "$lib" "$dir"
  check_vb6_binding
  for lang in C# Python Pascal; do
    check_binding_outcomes "$lang" "$dir"
  done
  check_silent_scheduler "$dir" C# Python Pascal
  echo "package: the bindings run against the 64-bit layout: C# (compiled for x86 and x64), Python (str and bytes), Pascal (fpc -Mdelphi); each refuses a name with a NUL inside"
}
