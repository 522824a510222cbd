#!/usr/bin/env bash
# Tests the Windows build under wine, in a fresh throwaway prefix, headless:
#   0. the package: the programs stripped, their version resources as Windows reads
#      them, README.txt in the zip with CRLF line ends;
#   1. the COM carrier's unit tests (carrier_tests.exe);
#   2. with nothing registered, each program on the samples: the default (auto) falls
#      back to the builtin engine, says so, and writes the Linux build's workbook, byte
#      for byte (both builds link the same libdeflate, scripts/build-libdeflate.sh);
#      on two exports whose row fields hold accented, ligature, Greek, Cyrillic, hyphen,
#      apostrophe, digit and case-variant items too (both builds link the same ICU);
#      runs killed (SIGKILL, SIGTERM) before and while they write leave nothing but a
#      whole workbook, the Linux build's (a sheet of many deflated chunks); a trace naming
#      an existing file is refused;
#   3. the test server registered (HKLM) as "Excel.Application" and the global object's
#      class: each program on the samples and on three more exports, and corvane on an
#      export whose path holds blanks (wine hands it over in double quotes), through COM
#      into the server, its workbook byte-identical to the Linux build's, its REPORT_TRACE
#      too but for the export's path, which the application is given in full
#      (the server works in a folder of its own); every other run with the server busy,
#      refusing calls at first and then at random; the global object served from a
#      second instance (a user's open window): the report's rows still formatted, that
#      instance untouched; Ctrl+C during a long run: exit 130, the application quit,
#      nothing left; --help, with and without the server registered, says what a run does;
#   4. a failing run (a chart sheet name too long): exit 1, one error line, no workbook,
#      and no process left in the prefix (the server was quit and released); a server
#      that stays busy past REPORT_BUSY_SECONDS: the same, the line naming the member;
#   5. a run with no visible desktop (a window station of its own, as a service has):
#      auto takes the builtin engine and says so, excel is a clear error.
# Builds what it needs first (scripts/build-windows.sh, and the Linux programs in
# build/). Installs wine and mingw-w64 when missing (as root on Debian 12). Where wine
# cannot start, it prints one line saying it skipped and exits 0.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1
source scripts/packages.sh

skip() {
  echo "test-windows: skipped: $*"
  exit 0
}

bash scripts/ensure-packages.sh "${WINDOWS_TEST_PACKAGES[@]}" >/dev/null 2>&1 ||
  skip "wine and mingw-w64 are not installed and cannot be (run as root on Debian 12)"
command -v wine >/dev/null && command -v wineserver >/dev/null || skip "no wine command"

bash scripts/build-windows.sh >/dev/null || { echo "test-windows: the Windows build failed" >&2; exit 1; }
[ -f build-windows/bin/carrier_tests.exe ] ||
  { echo "test-windows: carrier_tests.exe was not built (no GoogleTest sources)" >&2; exit 1; }
if ! { cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null &&
  cmake --build build -j"$(nproc 2>/dev/null || echo 2)" \
    --target corvane velmora tessival orrindel >/dev/null; }; then
  echo "test-windows: the Linux build failed" >&2
  exit 1
fi
bin=build-windows/bin

scratch=$(mktemp -d "$PWD/build-windows/test.XXXXXX")
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all,err+module
unset DISPLAY WAYLAND_DISPLAY REPORT_APPLICATION REPORT_TRACE REPORT_OUTPUT_DIR REPORT_OPEN \
  REPORT_PIVOT REPORT_TIMINGS REPORT_THREADS REPORT_BUSY_SECONDS REPORTS_TEST_SERVER_BUSY
cleanup() {
  timeout 10 wineserver -k >/dev/null 2>&1
  rm -rf "$scratch"
}
trap cleanup EXIT
if ! { timeout 120 wineboot -i >/dev/null 2>&1 && timeout 60 wineserver -w; }; then
  skip "wine cannot start here (wineboot failed)"
fi
timeout 60 wine cmd /c exit 0 >/dev/null 2>&1 || skip "wine cannot start programs here"

failures=0
pass() { echo "PASS $*"; }
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}
# Nothing of the prefix may outlive a run: a leftover means an application was kept.
no_leftover() {
  if ! timeout 30 wineserver -w; then
    fail "$1: a process of the prefix was still running 30 s after the run"
    wineserver -k
  fi
}

# run_linux PROGRAM EXPORT DIR / run_windows PROGRAM EXPORT DIR [VAR=VALUE...]: the workbook
# and the trace into DIR; the export path is the same relative path for both.
run_linux() {
  mkdir -p "$3"
  REPORT_OUTPUT_DIR="$3" REPORT_TRACE="$3/trace.txt" REPORT_OPEN=0 "build/$1" "$2" \
    >"$3/stdout" 2>"$3/stderr"
}
run_windows() {
  local program=$1 export=$2 dir=$3
  shift 3
  mkdir -p "$dir"
  env REPORT_OUTPUT_DIR="$dir" REPORT_TRACE="$dir/trace.txt" REPORT_OPEN=0 "$@" \
    timeout 120 wine "$bin/$program.exe" "$export" >"$dir/stdout" 2>"$dir/stderr"
}
# same_parts A.xlsx B.xlsx: the same entries in the same order, each with the same
# uncompressed bytes; says which differ (for the message when the files differ).
same_parts() {
  python3 - "$1" "$2" <<'PY'
import sys, zipfile
a, b = (zipfile.ZipFile(path) for path in sys.argv[1:3])
if a.namelist() != b.namelist():
    print("the entries differ: %s / %s" % (a.namelist(), b.namelist()))
    sys.exit(1)
differ = [name for name in a.namelist() if a.read(name) != b.read(name)]
if differ:
    print("parts differ: " + " ".join(differ))
    sys.exit(1)
PY
}
# with_full_path TRACE EXPORT: TRACE with the export's path in OpenText's filename
# argument replaced by its full Windows path, as the application through COM is given it
# (wine's drive Z: is the root; quoted as the trace quotes a string).
with_full_path() {
  python3 - "$1" "$2" <<'PY'
import os, sys
trace, export = sys.argv[1:3]
full = "Z:" + os.path.abspath(export).replace("/", "\\")
quote = lambda s: '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'
given = "(filename:=strref:" + quote(export) + ","
lines = open(trace, encoding="utf-8").read().split("\n")
hits = [i for i, line in enumerate(lines) if " OpenText " + given in line]
if len(hits) != 1:
    sys.exit("no one OpenText of %s in %s" % (export, trace))
lines[hits[0]] = lines[hits[0]].replace(given, "(filename:=strref:" + quote(full) + ",")
sys.stdout.write("\n".join(lines))
PY
}
# same_file NAME LINUX.xlsx WINDOWS.xlsx: byte for byte the same file; when not, fails
# saying which parts differ, or that only their compressed bytes do.
same_file() {
  cmp -s "$2" "$3" && return 0
  if differs=$(same_parts "$2" "$3"); then
    fail "$1: the workbook's parts are the Linux build's, but their compressed bytes differ"
  else
    fail "$1: the workbook differs from the Linux build's: $differs"
  fi
  return 1
}
# same_workbook NAME LINUX-DIR WINDOWS-DIR [trace|trace-full-path EXPORT]: the same file,
# and the same trace (with the export's full path in the Windows one)
same_workbook() {
  local linux windows expected=$2/trace.txt
  linux=$(compgen -G "$2/*.xlsx" | head -n 1)
  windows=$(compgen -G "$3/*.xlsx" | head -n 1)
  if [[ ${4:-} == trace-full-path ]]; then
    expected=$3/expected-trace.txt
    with_full_path "$2/trace.txt" "$5" >"$expected" || expected=/dev/null
  fi
  if [[ -z $windows ]]; then
    fail "$1: no workbook ($(head -c 300 "$3/stderr"))"
  elif ! same_file "$1" "$linux" "$windows"; then
    :
  elif [[ ${4:-} == trace* ]] && ! cmp -s "$expected" "$3/trace.txt"; then
    fail "$1: the trace differs from the Linux build's: $(diff "$expected" "$3/trace.txt" | head -c 600)"
  else
    pass "$1"
  fi
}

# 0. The package.
zip=$(compgen -G "build-windows/export-reports-*-windows-x64.zip" | head -n 1)
version=$(sed -n 's/^project(reports VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
for program in corvane velmora tessival orrindel; do
  size=$(stat -c %s "$bin/$program.exe")
  info=$(timeout 60 wine "$bin/print_version_info.exe" "$bin/$program.exe" 2>&1 | tr -d '\r')
  if x86_64-w64-mingw32-nm "$bin/$program.exe" 2>&1 | grep -qv 'no symbols'; then
    fail "$program.exe is not stripped ($size bytes)"
  elif ! grep -qx 'ProductName=Export reports' <<<"$info" ||
    ! grep -qx "ProductVersion=$version" <<<"$info" ||
    ! grep -qx "OriginalFilename=$program.exe" <<<"$info" || ! grep -q '^FileDescription=.' <<<"$info"; then
    fail "$program.exe: its version resource: $info"
  else
    pass "$program.exe: stripped ($size bytes), version resource $(grep Description <<<"$info")"
  fi
done
if readme=$(python3 - "$zip" <<'PY'
import sys, zipfile
book = zipfile.ZipFile(sys.argv[1])
name = [n for n in book.namelist() if n.endswith("/README.txt")][0]
text = book.read(name)
lines = text.split(b"\r\n")
assert lines[-1] == b"" and not any(b"\n" in l or b"\r" in l for l in lines), "not CRLF"
for word in (b"corvane.exe", b"REPORT_APPLICATION", b"SmartScreen", b"Smart App Control"):
    assert word in text, word
print(len(lines) - 1)
PY
); then
  pass "README.txt in the zip: $readme lines, each ending in CRLF"
else
  fail "README.txt in the zip: $readme"
fi

# 1. The carrier's unit tests.
if timeout 120 wine "$bin/carrier_tests.exe" >"$scratch/carrier.log" 2>&1; then
  pass "carrier tests ($(grep -c '^\[       OK \]' "$scratch/carrier.log") passed)"
else
  fail "carrier tests:"
  grep -E '^\[  FAILED|Failure|Which is|Expected' "$scratch/carrier.log" | head -40
fi
no_leftover "carrier tests"

runs=(corvane:samples/inventory.txt tessival:samples/inventory.txt velmora:samples/spend.txt
  orrindel:samples/spend.txt corvane:tests/data/parts.txt tessival:tests/data/parts.txt
  velmora:tests/data/spend_small.txt orrindel:tests/data/spend_small.txt
  velmora:tests/data/spend_long_name.txt orrindel:tests/data/spend_long_name.txt)
# A path with blanks: the program must take it whole from the quoted command line.
spaced="${scratch#"$PWD"/}/my  exports/inventory.txt"
mkdir -p "$(dirname "$spaced")" && cp samples/inventory.txt "$spaced"
runs+=("corvane:$spaced")
# Items beyond ASCII, ordered and merged by the builtin engine alone.
unicode_runs=(corvane:tests/data/items_unicode.txt velmora:tests/data/spend_unicode.txt)
for run in "${runs[@]}" "${unicode_runs[@]}"; do
  program=${run%%:*} export=${run#*:}
  run_linux "$program" "$export" "$scratch/linux/$program-${export//\//_}" ||
    fail "$program $export: the Linux build failed"
done

# 2. Nothing registered: auto falls back to the builtin engine, as --help says.
if timeout 60 wine "$bin/corvane.exe" --help | tr -d '\r' | grep -q \
  'the builtin engine makes the report and writes the workbook'; then
  pass "--help with nothing registered: the builtin engine writes the workbook"
else
  fail "--help with nothing registered does not say the builtin engine writes the workbook"
fi
for run in "${runs[@]:0:4}" "${unicode_runs[@]}"; do
  program=${run%%:*} export=${run#*:} name=$program-${export//\//_}
  run_windows "$program" "$export" "$scratch/builtin/$name"
  if ! grep -q "no application is registered as \"Excel.Application\"; the builtin engine makes the report" \
    "$scratch/builtin/$name/stderr"; then
    fail "builtin $name: no line saying that the builtin engine makes the report"
  fi
  same_workbook "builtin (auto, nothing registered) $name" "$scratch/linux/$name" \
    "$scratch/builtin/$name" trace
done
# Zero-padded quantities: the note on what the sum leaves out, and the sums that
# REPORT_NUMBERS=general makes, as on Linux.
for numbers in codes general; do
  name=corvane-zero-padded-$numbers export=tests/data/zero_padded_quantities.txt
  REPORT_NUMBERS=$numbers run_linux corvane "$export" "$scratch/linux/$name" ||
    fail "corvane $export: the Linux build failed"
  run_windows corvane "$export" "$scratch/builtin/$name" REPORT_NUMBERS=$numbers
  notes=$(grep -c '^corvane: note: the sum "Duplicate Parts in Inventory" leaves out 4 fields' \
    "$scratch/builtin/$name/stderr")
  if [[ $notes -ne $([[ $numbers == codes ]] && echo 1 || echo 0) ]]; then
    fail "builtin $name: $notes notes on the sum: $(head -c 300 "$scratch/builtin/$name/stderr")"
  fi
  same_workbook "builtin REPORT_NUMBERS=$numbers, zero-padded quantities" \
    "$scratch/linux/$name" "$scratch/builtin/$name" trace
done
# Excel asked for by name, with nothing registered: a clear error, nothing written.
dir="$scratch/excel-missing"
run_windows velmora samples/spend.txt "$dir" REPORT_APPLICATION=excel
status=$?
if [[ $status -ne 1 ]] || compgen -G "$dir/*.xlsx" >/dev/null ||
  ! grep -q 'REPORT_APPLICATION is excel, but no application is registered' "$dir/stderr"; then
  fail "excel with nothing registered: exit $status, $(head -c 300 "$dir/stderr")"
else
  pass "excel with nothing registered: a clear error, no workbook"
fi
# The builtin engine opens the workbook with the program for .xlsx files (ShellExecuteW);
# the fresh prefix has none, which is a warning, not a failure.
dir="$scratch/open"
mkdir -p "$dir"
REPORT_OUTPUT_DIR="$dir" REPORT_APPLICATION=builtin timeout 120 wine "$bin/corvane.exe" \
  samples/inventory.txt >"$dir/stdout" 2>"$dir/stderr"
status=$?
if [[ $status -ne 0 ]] || ! compgen -G "$dir/*.xlsx" >/dev/null ||
  ! grep -q 'warning: could not open .*: no application is associated with .xlsx' "$dir/stderr"; then
  fail "builtin with REPORT_OPEN unset: exit $status, $(head -c 300 "$dir/stderr")"
else
  pass "builtin with REPORT_OPEN unset: written, then handed to the shell to open"
fi
no_leftover "builtin runs"

# Killed at any point, a run leaves nothing, or once it has named it, the whole workbook:
# its temporary file is deleted by the system when the process ends. Kills spread over the
# run, and in the write at delays after the temporary file appears; a few by SIGTERM.
sweep="$scratch/kills"
mkdir -p "$sweep/whole"
export_file="$sweep/inventory.txt"
python3 bench/gen_export.py inventory 60000 "$export_file"
start=$(date +%s%N)
REPORT_OUTPUT_DIR="$sweep/whole" REPORT_OPEN=0 timeout 120 wine "$bin/corvane.exe" "$export_file" \
  >/dev/null 2>&1
run_ms=$((($(date +%s%N) - start) / 1000000))
whole=$(compgen -G "$sweep/whole/*.xlsx")
kills=() # SIGNAL:after:MS (from the start) or SIGNAL:writing:MS (after the temporary appears)
for k in 1 2 3 4 5; do kills+=("KILL:after:$((run_ms * k / 6))"); done
for ms in 0 5 10 20 40 80 160 320; do kills+=("KILL:writing:$ms"); done
for ms in 0 20 80; do kills+=("TERM:writing:$ms"); done
left=0 in_write=0 handover=0
for n in "${!kills[@]}"; do
  IFS=: read -r signal when ms <<<"${kills[$n]}"
  dir="$sweep/$n"
  mkdir -p "$dir"
  (REPORT_OUTPUT_DIR="$dir" REPORT_OPEN=0 exec wine "$bin/corvane.exe" "$export_file" >/dev/null 2>&1) &
  pid=$!
  if [[ $when == after ]]; then
    sleep "$(printf '0.%03d' "$ms")"
  else
    until compgen -G "$dir/.*.tmp" >/dev/null || ! kill -0 "$pid" 2>/dev/null; do sleep 0.002; done
    compgen -G "$dir/.*.tmp" >/dev/null && in_write=$((in_write + 1))
    sleep "$(printf '%d.%03d' $((ms / 1000)) $((ms % 1000)))"
  fi
  kill -s "$signal" "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  # The system removes the file once the server has closed the dead process's handles.
  for _ in $(seq 50); do compgen -G "$dir/.*.tmp" >/dev/null || break; sleep 0.1; done
  files=$(ls -A "$dir")
  if [[ -n $files ]] && ! { [[ $files == "${whole##*/}" ]] && cmp -s "$dir/$files" "$whole"; }; then
    # The one moment the system cannot cover: the deletion mark cleared for the rename
    # and the rename not yet made. A file left there is the whole workbook, unhidden;
    # anything else left is a fault.
    if [[ $files == .*.tmp ]] && cmp -s "$dir/$files" "$whole"; then
      echo "note: SIG$signal $when ${ms} ms came at the hand-over: the whole workbook was left as $files"
      handover=$((handover + 1))
    else
      fail "SIG$signal $when ${ms} ms: left $files"
      left=$((left + 1))
    fi
  fi
done
if [[ -z $whole ]]; then
  fail "kill sweep: the run without a kill wrote no workbook"
elif [[ $in_write -eq 0 ]]; then
  fail "kill sweep: no kill came while the workbook was written"
elif [[ $handover -gt 1 ]]; then
  fail "kill sweep: $handover of ${#kills[@]} kills came at the hand-over, which is too many for its moment"
elif [[ $left -eq 0 ]]; then
  pass "kill sweep: ${#kills[@]} runs killed ($in_write while writing), nothing left behind but a whole workbook"
fi
# The run without a kill wrote a data sheet of 15 chunks, deflated on several threads: the
# Linux build writes the same file.
if [[ -n $whole ]]; then
  run_linux corvane "$export_file" "$sweep/linux" || fail "kill sweep: the Linux build failed"
  linux=$(compgen -G "$sweep/linux/*.xlsx" | head -n 1)
  [[ -n $linux ]] && same_file "60,000-line inventory" "$linux" "$whole" &&
    pass "60,000-line inventory: the Linux build's workbook, byte for byte"
fi
# The named workbook is neither hidden nor temporary any more.
if [[ -n $whole ]] && wine cmd /c attrib "$(winepath -w "$whole")" 2>/dev/null | cut -c1-12 |
  grep -q '[HT]'; then
  fail "kill sweep: the finished workbook kept the temporary file's attributes"
fi
# The trace never replaces a file: naming the export stops the run with status 2.
dir="$scratch/trace-exists"
mkdir -p "$dir"
cp tests/data/parts.txt "$dir/parts.txt"
REPORT_OUTPUT_DIR="$dir" REPORT_TRACE="$dir/parts.txt" REPORT_OPEN=0 timeout 120 \
  wine "$bin/corvane.exe" "$dir/parts.txt" >"$dir/stdout" 2>"$dir/stderr"
status=$?
if [[ $status -ne 2 ]] || ! cmp -s "$dir/parts.txt" tests/data/parts.txt ||
  ! grep -q "it exists, and the trace never replaces a file" "$dir/stderr"; then
  fail "trace naming the export: exit $status, $(head -c 300 "$dir/stderr")"
else
  pass "trace naming the export: refused with status 2, the export untouched"
fi
no_leftover "kill sweep"

# 3. Through COM into the registered test server.
if ! timeout 60 wine "$bin/reports_test_server.exe" /RegServer; then
  fail "the test server could not be registered"
else
  if timeout 60 wine "$bin/velmora.exe" --help | grep -q '^report and shows it, unsaved'; then
    pass "--help with the server registered: the application shows the report"
  else
    fail "--help with the server registered does not say the application shows the report"
  fi
  # Every other run with the server busy: its first 5 calls refused, then a tenth of its
  # name look-ups at random; the report must come out the same.
  busy=()
  for run in "${runs[@]}"; do
    program=${run%%:*} export=${run#*:} name=$program-${export//\//_}
    run_windows "$program" "$export" "$scratch/com/$name" REPORT_APPLICATION=excel "${busy[@]}"
    same_workbook "through COM${busy:+, the server busy,} $name" "$scratch/linux/$name" \
      "$scratch/com/$name" trace-full-path "$export"
    no_leftover "through COM $name"
    if ((${#busy[@]})); then busy=(); else busy=(REPORTS_TEST_SERVER_BUSY=5:10); fi
  done

  # The global object served from another instance, as from a user's own open window:
  # the report's rows still get their font (the Linux build's workbook, and its trace
  # but for a note), and the other instance's workbook holds no bold font.
  dir="$scratch/other-instance"
  mkdir -p "$dir/user"
  run_windows corvane samples/inventory.txt "$dir" REPORT_APPLICATION=excel \
    REPORTS_TEST_OTHER_INSTANCE="$(winepath -w "$dir/user")"
  grep -v '^note the global object answers for another instance' "$dir/trace.txt" \
    >"$dir/trace.own" && mv "$dir/trace.own" "$dir/trace.txt"
  if ! grep -q 'served from the other instance' "$dir/user/served.log" 2>/dev/null; then
    fail "global object of another instance: the server did not serve it from there"
  elif ! styles=$(python3 -c 'import sys, zipfile
print(zipfile.ZipFile(sys.argv[1]).read("xl/styles.xml").decode())' \
    "$dir/user/user-server.xlsx" 2>&1); then
    fail "global object of another instance: the other instance wrote no workbook: $styles"
  elif grep -q '<b/>' <<<"$styles"; then
    fail "global object of another instance: the report's font landed in the other instance"
  else
    same_workbook "global object of another instance: the report's own rows formatted" \
      "$scratch/linux/corvane-samples_inventory.txt" "$dir" trace-full-path samples/inventory.txt
  fi
  no_leftover "global object of another instance"

  # Ctrl+C during a long run (wine turns SIGINT into the console's Ctrl+C event): once
  # the import is under way, exit 130 with one line, no workbook, the application quit,
  # and nothing left in the prefix.
  dir="$scratch/interrupted"
  mkdir -p "$dir"
  python3 bench/gen_export.py inventory 400000 "$scratch/big.txt"
  REPORT_OUTPUT_DIR="$dir" REPORT_TRACE="$dir/trace.txt" REPORT_OPEN=0 REPORT_APPLICATION=excel \
    wine "$bin/corvane.exe" "$scratch/big.txt" >"$dir/stdout" 2>"$dir/stderr" &
  pid=$!
  for _ in $(seq 600); do
    grep -q OpenText "$dir/trace.txt" 2>/dev/null && break
    sleep 0.05
  done
  kill -INT "$pid"
  for _ in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid"
  status=$?
  if [[ $status -ne 130 ]]; then
    fail "Ctrl+C: exit status $status, not 130: $(head -c 300 "$dir/stderr")"
  elif [[ $(wc -l <"$dir/stderr") -ne 1 ]] || ! grep -q '^corvane: interrupted' "$dir/stderr"; then
    fail "Ctrl+C: not one line saying it was interrupted: $(cat "$dir/stderr")"
  elif compgen -G "$dir/*.xlsx" >/dev/null || ! grep -q '^call ExcelApp Quit' "$dir/trace.txt"; then
    fail "Ctrl+C: a workbook was written, or the application was not quit"
  else
    pass "Ctrl+C during a long run: exit 130, one line, the application quit"
  fi
  no_leftover "Ctrl+C during a long run"

  # 4. A failing run: the chart sheet would be named "Americas Vs. Europe, Middle East
  # and Africa", longer than a sheet name may be.
  failing="$scratch/long_region.txt"
  sed 's/|Europe|/|Europe, Middle East and Africa|/' samples/spend.txt >"$failing"
  dir="$scratch/failing"
  run_windows velmora "$failing" "$dir" REPORT_APPLICATION=excel
  status=$?
  if [[ $status -ne 1 ]]; then
    fail "failing run: exit status $status, not 1"
  elif [[ $(wc -l <"$dir/stderr") -ne 1 ]] || ! grep -q 'ReportChart.Location' "$dir/stderr"; then
    fail "failing run: not one line naming ReportChart.Location: $(cat "$dir/stderr")"
  elif compgen -G "$dir/*.xlsx" >/dev/null || compgen -G "$dir/.*.tmp" >/dev/null; then
    fail "failing run: a file was left in the output folder"
  elif ! grep -q '^call ExcelApp Quit' "$dir/trace.txt"; then
    fail "failing run: the application was not quit"
  else
    pass "failing run: one error line, no file, the application quit"
  fi
  no_leftover "failing run"

  # A server that stays busy past the limit: the first call fails naming its member.
  dir="$scratch/busy"
  run_windows corvane samples/inventory.txt "$dir" REPORT_APPLICATION=excel \
    REPORT_BUSY_SECONDS=1 REPORTS_TEST_SERVER_BUSY=1000000000:0
  status=$?
  if [[ $status -ne 1 ]] || [[ $(wc -l <"$dir/stderr") -ne 1 ]] ||
    ! grep -q '^corvane: samples/inventory.txt: ExcelApp.Visible (set): the application stayed busy and refused the call for 1 second; ' "$dir/stderr"; then
    fail "busy server: exit $status, $(head -c 400 "$dir/stderr")"
  elif compgen -G "$dir/*.xlsx" >/dev/null; then
    fail "busy server: a workbook was written"
  else
    pass "busy server: one line naming the member, exit 1"
  fi
  no_leftover "busy server"

  # 5. No visible desktop: a window station of the program's own, as a service has.
  unattended() {
    local program=$1 dir=$2
    shift 2
    mkdir -p "$dir"
    env REPORT_OUTPUT_DIR="$dir" REPORT_TRACE="$dir/trace.txt" REPORT_OPEN=0 "$@" \
      timeout 120 wine "$bin/unattended.exe" "$(winepath -w "$bin/$program.exe")" \
      samples/inventory.txt >"$dir/stdout" 2>"$dir/stderr"
  }
  dir="$scratch/unattended-auto"
  unattended corvane "$dir"
  status=$?
  if [[ $status -ne 0 ]] ||
    ! grep -q '^corvane: no visible desktop (a service, or a task that runs whether the user is logged on or not): Excel is not used there; the builtin engine makes the report' "$dir/stderr"; then
    fail "no visible desktop, auto: exit $status, $(head -c 400 "$dir/stderr")"
  else
    same_workbook "no visible desktop, auto: the builtin engine makes the report" \
      "$scratch/linux/corvane-samples_inventory.txt" "$dir" trace
  fi
  dir="$scratch/unattended-excel"
  unattended corvane "$dir" REPORT_APPLICATION=excel
  status=$?
  if [[ $status -ne 1 ]] || compgen -G "$dir/*.xlsx" >/dev/null ||
    ! grep -q '^corvane: REPORT_APPLICATION is excel, but this program runs with no visible desktop' "$dir/stderr"; then
    fail "no visible desktop, excel: exit $status, $(head -c 400 "$dir/stderr")"
  else
    pass "no visible desktop, excel: a clear error, no workbook"
  fi
  no_leftover "no visible desktop"
fi

echo "test-windows: $failures failed"
[ "$failures" -eq 0 ]
