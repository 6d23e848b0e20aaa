# The Windows packages: built and checked under Wine.
# Sourced by scripts/package.sh, which defines fail, same_list, check_lookup.

package_zip() {
  cmake --workflow --preset package-zip
  local zip
  zip=$(ls "$PWD"/build/package-zip/package/*.zip)
  local top
  top=$(basename "$zip" .zip)
  cat >"$work/zip.expected" <<LIST
$top/LICENSE
$top/R_EDIV32.DLL
$top/R_EDIV32.def
$top/README.md
$top/examples/Q_P00001.DAT
$top/examples/Q_P00002.DAT
$top/libR_EDIV32.dll.a
$top/qpi-info.exe
$top/r_ediv32.h
LIST
  cmake -E tar tf "$zip" | grep -v '/$' | sort >"$work/zip.actual"
  same_list "$work/zip.expected" "$work/zip.actual"

  mkdir -p "$work/zip"
  (cd "$work/zip" && cmake -E tar xf "$zip")
  local dir=$work/zip/$top
  local allowed
  allowed=$(grep -v '^#' res/dll-imports.txt | tr '[:lower:]' '[:upper:]')
  for program in "$dir/R_EDIV32.DLL" "$dir/qpi-info.exe"; do
    local imports
    imports=$(i686-w64-mingw32-objdump -p "$program" | awk '/DLL Name:/ { print $3 }' | sort -u | tr '\n' ' ')
    for dll in $imports; do
      grep -qxF "${dll^^}" <<<"$allowed" ||
        fail "$(basename "$program") needs $dll, which Windows does not ship"
    done
  done

  local prefix=$PWD/build/mingw32/wineprefix
  [ -f "$prefix/system.reg" ] || prefix=$PWD/build/package-zip/wineprefix
  # The description files go beside the DLL, as an administrator puts
  # them; the package holds only the examples.
  cp "$dir/examples/"*.DAT "$dir/"
  check_lookup scripts/wine-run.sh win32 "$prefix" "$dir/qpi-info.exe"

  # A program linked against the DLL with the header and the import
  # library of the .zip, and one linked with an import library made from
  # its R_EDIV32.def the way Microsoft's lib does (dlltool -k: the
  # decorated __stdcall symbol imports the DLL's plain name).
  i686-w64-mingw32-gcc -O2 -Wall -Werror -o "$dir/consumer.exe" \
    examples/consumer/consumer.c -I"$dir" -L"$dir" -lR_EDIV32
  i686-w64-mingw32-dlltool -k -d "$dir/R_EDIV32.def" -l "$work/R_EDIV32.lib"
  i686-w64-mingw32-gcc -O2 -Wall -Werror -o "$dir/consumer-def.exe" \
    examples/consumer/consumer.c -I"$dir" "$work/R_EDIV32.lib"
  local program out
  for program in consumer.exe consumer-def.exe; do
    out=$(scripts/wine-run.sh win32 "$prefix" "$dir/$program" Office "$driver" | tr -d '\r') ||
      fail "$program failed: $out"
    [ "$out" = 'Q_P00001.DAT C:\QPRINT\NWRUN.EXE' ] || fail "$program printed: $out"
  done
  echo "package: consumers link against the .zip's import library and its .def"
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
}
