#!/usr/bin/env bash
# Builds the project and runs every check, from the top of the source tree:
#   1. the format check: clang-format over every .h/.cc of the project's folders;
#   2. a Release build in build/ and the whole ctest suite (unit, command-line and the
#      LibreOffice-based end-to-end tests);
#   3. a Debug build with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/
#      and the suite again, less the checks that only read finished workbooks and the
#      packaging test, failing on any sanitizer report, including reports of the report
#      programs that the tests start;
#   4. a build with ThreadSanitizer in build-tsan/ and the tests that run several threads
#      (the ordered-parallel helper, the chunked import, deflate, the pivot cache, item
#      order, autofit and shared items, and the programs at one and eight threads),
#      failing on any data race reported;
#   5. a short run of every fuzz target (clang, ASan+UBSan, build-fuzz/): the seeds and
#      kept regression inputs replayed, then 20 seconds of fuzzing each;
#   6. the Windows build under wine (scripts/test-windows.sh, build-windows/): the COM
#      carrier's tests and every program through COM into the test server, byte for byte
#      against the Linux build; one line saying it skipped where wine cannot start.
# Installs the test dependencies first (scripts/install-test-deps.sh; as root on Debian 12).
# Exits non-zero when any step fails; all steps run even after a failure.
#
# `run-tests.sh --quick` is the loop for a change in progress, in well under a minute after
# a one-file change: the format check on the .h/.cc files that differ from HEAD or that
# git does not track yet, an incremental Release build in build/, and the suite less the
# tests labelled "slow" (and less the package checks, which read every workbook the
# whole suite writes). The whole command above stays what must pass.
#
# Settings: REPORTS_SANITIZE_RUN=0 leaves out step 3, REPORTS_TSAN_RUN=0 step 4,
# REPORTS_WINDOWS_RUN=0 step 6, REPORTS_FUZZ_SECONDS sets step 5's
# seconds per target (0 leaves it out); REPORTS_TEST_JOBS sets how many
# tests run at once (default: the number of processors); REPORTS_OOXML_XSD names the
# folder of the ECMA-376 schemas for the package_schemas test (default: ../shared/ooxml-xsd
# when it exists).
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1

quick=0
case "${1:-}" in
  "") ;;
  --quick) quick=1 ;;
  *)
    echo "usage: bash scripts/run-tests.sh [--quick]" >&2
    exit 2
    ;;
esac

bash scripts/install-test-deps.sh || exit 1
# The readers are installed now: a reader test that finds one missing fails, not skips.
export REPORTS_REQUIRE_READERS=1

# The ECMA-376 schemas that the package_schemas test validates every written part
# against, when the folder beside this tree holds them; without them that test skips.
if [ -z "${REPORTS_OOXML_XSD:-}" ] && [ -f ../shared/ooxml-xsd/sml.xsd ]; then
  REPORTS_OOXML_XSD=$(cd ../shared/ooxml-xsd && pwd)
  export REPORTS_OOXML_XSD
fi

jobs=$(nproc 2>/dev/null || echo 2)
test_jobs=${REPORTS_TEST_JOBS:-$jobs}
failed_steps=()
tests_passed=0
tests_failed=0

# The folders that hold the project's C++ sources.
source_dirs=(base parallel automation model engine xlsx launcher corvane velmora tessival orrindel tests bench
  fuzz tools com_server windows)

# The .h/.cc files of those folders; with --quick only those that differ from HEAD or that
# git does not track yet (and does not ignore).
source_files() {
  if [ "$quick" = 1 ]; then
    { git diff --name-only HEAD -- "${source_dirs[@]}" &&
      git ls-files --others --exclude-standard -- "${source_dirs[@]}"; } |
      grep -E '\.(h|cc)$' | sort -u | while read -r f; do [ -f "$f" ] && echo "$f"; done
  else
    find "${source_dirs[@]}" -type f \( -name '*.h' -o -name '*.cc' \) 2>/dev/null | sort
  fi
}

format_check() {
  local files=() bad=() f
  mapfile -t files < <(source_files)
  for f in "${files[@]}"; do
    clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
  done
  if [ ${#bad[@]} -gt 0 ]; then
    echo "clang-format: ${#bad[@]} of ${#files[@]} files are not formatted (run clang-format -i):"
    printf '  %s\n' "${bad[@]}"
    return 1
  fi
  echo "clang-format: all ${#files[@]} files formatted"
}

# build_and_test DIR CMAKE-ARGS...: configures and builds DIR, then runs the suite, less
# what ctest_filter leaves out.
ctest_filter=()
build_and_test() {
  local dir=$1
  shift
  mkdir -p "$dir"
  if ! cmake -S . -B "$dir" "$@" >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log"
    return 1
  fi
  if ! cmake --build "$dir" -j"$jobs" >"$dir/build.log" 2>&1; then
    grep -E -B2 -A12 'error|Error' "$dir/build.log" | head -150
    echo "(the whole build output is in $dir/build.log)"
    return 1
  fi
  ctest --test-dir "$dir" --output-on-failure -j"$test_jobs" "${ctest_filter[@]}" </dev/null 2>&1 |
    tee "$dir/ctest.log"
  local status=${PIPESTATUS[0]}
  # ctest's closing line: "NN% tests passed, F tests failed out of T".
  local summary
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$dir/ctest.log" |
    tail -n 1)
  if [ -n "$summary" ]; then
    local failed total
    failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")
    total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$summary")
    tests_failed=$((tests_failed + failed))
    tests_passed=$((tests_passed + total - failed))
  elif [ "$status" -eq 0 ]; then
    echo "ctest printed no summary: no test ran"
    return 1
  fi
  return "$status"
}

sanitizer_run() {
  # Reports go to files in a folder every user can write to (one test runs a program as
  # nobody); any file there after the run is a finding. exitcode=86 keeps a sanitizer
  # abort apart from the programs' own exit statuses. A report that a sanitizer writes
  # to stderr only (UBSan stopping a program) is copied there by the test harness.
  local logs
  logs=$(mktemp -d "${TMPDIR:-/tmp}/sanitizer-logs.XXXXXX")
  chmod 1777 "$logs"
  local status=0
  # The checks that only read finished workbooks with other programs (LibreOffice, the
  # other readers, the package and schema checks) and the packaging test find nothing
  # more under the sanitizers: every program run they make is made by the other tests too.
  ctest_filter=(-LE 'libreoffice|install' -E '^package_|^ReadersTest' -FC written_reports)
  REPORTS_SANITIZER_LOGS="$logs" \
    ASAN_OPTIONS="log_path=$logs/asan:exitcode=86:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1" \
    UBSAN_OPTIONS="log_path=$logs/ubsan:exitcode=86:print_stacktrace=1:halt_on_error=1" \
    build_and_test build-asan -DCMAKE_BUILD_TYPE=Debug -DREPORTS_SANITIZE=ON || status=1
  ctest_filter=()
  # A sanitizer report inside the test process itself shows in ctest's output.
  if grep -qE 'runtime error:|ERROR: (Address|Leak|UndefinedBehavior)Sanitizer' \
    build-asan/ctest.log 2>/dev/null; then
    status=1
  fi
  if compgen -G "$logs/*" >/dev/null; then
    echo "sanitizer reports:"
    local f
    for f in "$logs"/*; do
      echo "--- $f"
      head -n 80 "$f"
    done
    status=1
  fi
  rm -rf "$logs"
  return "$status"
}

# The tests that run work on several threads, as ctest names them.
threaded_tests='^(OrderedParallelTest|ThreadsTest|PivotCache|PreparedSheet|XlsxSharedStrings)\.|^ItemOrder\.LargeFieldInKeyOrder$|^Autofit\.LongColumnsFitWhereverTheWidestCellLies$|^PivotDefinition\.LargeFieldSharesEveryItemInCodeOrder$|^PivotLayout\.ManyCombinationsSumInRecordOrder$|^PivotLayout\.LongTableSumsAndDescribesEveryLine$|^PivotLayout\.LongTableAddsItsTextsInCellOrder$|^XlsxPackage\.SameBytesAtAnyThreadCount$|^TextImport\.FileInPiecesImportsAsInOneGo$|^TextImport\.TextsMetAfterAnImportAreHeldOnce$|^PieceTurns\.|^StringPool\.FindsWhileAnotherThreadInterns$|^XlsxPivot\.TableInChunksIsTheWholePart$'

tsan_run() {
  local dir=build-tsan
  mkdir -p "$dir"
  if ! cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DREPORTS_TSAN=ON \
    >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log"
    return 1
  fi
  if ! cmake --build "$dir" -j"$jobs" --target unit_tests >"$dir/build.log" 2>&1; then
    grep -E -B2 -A12 'error|Error' "$dir/build.log" | head -150
    echo "(the whole build output is in $dir/build.log)"
    return 1
  fi
  # A race makes the process that saw it, test or program, exit with 66.
  TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1" \
    ctest --test-dir "$dir" --output-on-failure -j"$test_jobs" -R "$threaded_tests" </dev/null 2>&1 |
    tee "$dir/ctest.log"
  local status=${PIPESTATUS[0]}
  if grep -q 'WARNING: ThreadSanitizer' "$dir/ctest.log"; then status=1; fi
  if ! grep -qE '^100% tests passed, 0 tests failed out of [1-9]' "$dir/ctest.log"; then status=1; fi
  return "$status"
}

step() {
  local name=$1
  shift
  echo
  echo "==> $name"
  if ! "$@"; then
    failed_steps+=("$name")
  fi
}

# The quick tier: build/ configured (again: quick when nothing changed) and built as the
# whole run builds it, then the suite less the slow tests and the package checks.
quick_run() {
  local status=0
  ctest_filter=(-LE slow -FC written_reports)
  build_and_test build -DCMAKE_BUILD_TYPE=Release || status=1
  ctest_filter=()
  return "$status"
}

if [ "$quick" = 1 ]; then
  step "format check (changed files)" format_check
  step "Release build and quick tests (build/, ctest -LE slow)" quick_run
  echo
  if [ ${#failed_steps[@]} -gt 0 ]; then
    echo "run-tests --quick: failed: ${failed_steps[*]}"
  fi
  echo "tests: $tests_passed passed, $tests_failed failed"
  [ ${#failed_steps[@]} -eq 0 ]
  exit
fi

step "format check" format_check
step "Release build and tests (build/)" build_and_test build -DCMAKE_BUILD_TYPE=Release
if [ "${REPORTS_SANITIZE_RUN:-1}" != 0 ]; then
  step "sanitizer build and tests (build-asan/, ASan+UBSan Debug)" sanitizer_run
fi

if [ "${REPORTS_TSAN_RUN:-1}" != 0 ]; then
  step "thread sanitizer build and threaded tests (build-tsan/)" tsan_run
fi

fuzz_seconds=${REPORTS_FUZZ_SECONDS:-20}
if [ "$fuzz_seconds" != 0 ]; then
  step "fuzz targets, short run (build-fuzz/)" bash fuzz/run_fuzz.sh "$fuzz_seconds"
fi

if [ "${REPORTS_WINDOWS_RUN:-1}" != 0 ]; then
  step "Windows build under wine (build-windows/)" bash scripts/test-windows.sh
fi

echo
if [ ${#failed_steps[@]} -gt 0 ]; then
  echo "run-tests: failed: ${failed_steps[*]}"
fi
echo "tests: $tests_passed passed, $tests_failed failed"
[ ${#failed_steps[@]} -eq 0 ]
