#!/usr/bin/env bash
# Cross-builds the four programs for 64-bit Windows with mingw-w64 (Debian 12, as root
# for the packages): build-windows/bin/{corvane,velmora,tessival,orrindel}.exe, linked
# statically, stripped, with a version resource, and
# build-windows/export-reports-<version>-windows-x64.zip holding them with README.txt
# (windows/README.txt with CRLF line ends, for Notepad). Checks that each .exe is a PE32+
# console program importing no DLL beyond Windows' own. The COM test server, the
# carrier's tests and print_version_info.exe are built beside them.
# ICU comes from scripts/build-icu-windows.sh, libdeflate from scripts/build-libdeflate.sh
# (run by CMake), each cross-built once, then from its cache.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1
source scripts/packages.sh
bash scripts/ensure-packages.sh "${WINDOWS_BUILD_PACKAGES[@]}" || exit 1

dir=build-windows
mkdir -p "$dir"
icu=$(bash scripts/build-icu-windows.sh) || exit 1
if ! { cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DREPORTS_TESTS=OFF -DREPORTS_ICU_DIR="$icu" \
  -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$PWD/$dir/bin" >"$dir/configure.log" 2>&1 &&
  cmake --build "$dir" -j"$(nproc 2>/dev/null || echo 2)" >"$dir/build.log" 2>&1; }; then
  grep -E -B2 -A12 'error|Error' "$dir/configure.log" "$dir/build.log" | head -40
  echo "build-windows: the build failed (logs in $dir/)" >&2
  exit 1
fi

programs=(corvane velmora tessival orrindel)
# The DLLs every Windows installation has.
system_dlls='^(kernel32|msvcrt|shell32|ole32|oleaut32|advapi32|user32)\.dll$'
status=0
for program in "${programs[@]}"; do
  exe="$dir/bin/$program.exe"
  header=$(x86_64-w64-mingw32-objdump -p "$exe")
  grep -q 'Magic.*(PE32+)' <<<"$header" || { echo "$exe is not PE32+" >&2; status=1; }
  grep -q 'Subsystem.*(Windows CUI)' <<<"$header" || { echo "$exe is not a console program" >&2; status=1; }
  while read -r dll; do
    if ! grep -qiE "$system_dlls" <<<"$dll"; then
      echo "$exe needs $dll, which Windows does not ship" >&2
      status=1
    fi
  done < <(sed -n 's/^\s*DLL Name: //p' <<<"$header")
done
[ "$status" -eq 0 ] || exit 1

version=$(sed -n 's/^project(reports VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zip="$dir/export-reports-$version-windows-x64.zip"
staging="$dir/zip/export-reports-$version"
rm -rf "$dir/zip" "$zip"
mkdir -p "$staging"
for program in "${programs[@]}"; do cp "$dir/bin/$program.exe" "$staging/"; done
sed 's/$/\r/' windows/README.txt >"$staging/README.txt"
(cd "$dir/zip" && cmake -E tar cf "../${zip##*/}" --format=zip "export-reports-$version") || exit 1
echo "$zip"
