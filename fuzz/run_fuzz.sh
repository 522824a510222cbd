#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# in build-fuzz/, replays the seeds and the saved regression inputs, then fuzzes each
# target for SECONDS (the targets run side by side, one process each).
#
#   fuzz/run_fuzz.sh SECONDS [TARGET...]      e.g. fuzz/run_fuzz.sh 20
#
# Every input that crashes, leaks, runs out of memory or times out is copied to
# fuzz/regressions/<target>/, where the replay test picks it up from then on. Exits
# non-zero when a build or replay fails or any such input was found.
#
# Settings: FUZZ_FORK=N runs each target as N worker processes (-fork=N) that carry on
# past a crash, for long runs; FUZZ_BUILD_JOBS sets the build's parallelism;
# FUZZ_SKIP_BUILD=1 fuzzes the binaries already built (while the tree does not build). The grown
# corpus of each target is kept in build-fuzz/corpus/<target>/ between runs, the logs in
# build-fuzz/logs/.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1

all_targets=(split_command_line_fuzz text_import_fuzz reference_fuzz pivot_select_fuzz
  pipeline_fuzz)
if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 SECONDS [TARGET...]  (targets: ${all_targets[*]})" >&2
  exit 2
fi
seconds=$1
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")
for t in "${targets[@]}"; do
  if [[ ! " ${all_targets[*]} " =~ " $t " ]]; then
    echo "$0: unknown target $t (targets: ${all_targets[*]})" >&2
    exit 2
  fi
done

build=build-fuzz
jobs=${FUZZ_BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)}
if ! command -v clang++ >/dev/null; then
  echo "$0: clang++ is needed for libFuzzer" >&2
  exit 1
fi
mkdir -p "$build/logs"
if [ "${FUZZ_SKIP_BUILD:-0}" = 1 ]; then
  echo "build: skipped (FUZZ_SKIP_BUILD=1), fuzzing the binaries already in $build"
else
  if ! CC=clang CXX=clang++ cmake -S . -B "$build" -DREPORTS_FUZZ=ON -DREPORTS_TESTS=OFF \
    -DREPORTS_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build/logs/configure.log" 2>&1; then
    cat "$build/logs/configure.log"
    exit 1
  fi
  if ! cmake --build "$build" -j"$jobs" --target "${targets[@]}" >"$build/logs/build.log" 2>&1; then
    grep -E -B2 -A12 'error|Error' "$build/logs/build.log" | head -150
    echo "(the whole build output is in $build/logs/build.log)"
    exit 1
  fi
fi

status=0
# Every seed and regression input once through its target.
regex=$(IFS='|'; echo "^(${targets[*]})_replay\$")
if ! ctest --test-dir "$build/fuzz" --output-on-failure -R "$regex" </dev/null \
  >"$build/logs/replay.log" 2>&1; then
  tail -60 "$build/logs/replay.log"
  echo "replay: failed (the whole output is in $build/logs/replay.log)"
  status=1
else
  echo "replay: every seed and regression input passes"
fi

# fuzz_one TARGET: one libFuzzer run; its findings land in $build/artifacts/TARGET/.
fuzz_one() {
  local t=$1 corpus=$build/corpus/$1 artifacts=$build/artifacts/$1
  mkdir -p "$corpus" "$artifacts"
  local extra=()
  [ "$t" = pipeline_fuzz ] && extra+=(-close_fd_mask=3)
  if [ -n "${FUZZ_FORK:-}" ]; then
    extra+=(-fork="$FUZZ_FORK" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  fi
  "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "${extra[@]}" \
    "$corpus" "fuzz/corpus/$t" >"$build/logs/$t.log" 2>&1
}

declare -A pids
for t in "${targets[@]}"; do
  rm -f "$build/artifacts/$t"/{crash,leak,oom,timeout}-* 2>/dev/null
  # The CPU time of the run, workers included, for the summary.
  (
    TIMEFORMAT='%U %S'
    { time fuzz_one "$t"; } 2>"$build/logs/$t.cpu"
  ) &
  pids[$t]=$!
done
for t in "${targets[@]}"; do
  wait "${pids[$t]}"
  rc=$?
  found=()
  for f in "$build/artifacts/$t"/{crash,leak,oom,timeout}-*; do
    [ -f "$f" ] || continue
    mkdir -p "fuzz/regressions/$t"
    cp "$f" "fuzz/regressions/$t/"
    found+=("fuzz/regressions/$t/$(basename "$f")")
  done
  # Runs: the final statistics of a single process, the last progress line of -fork.
  execs=$(grep -h 'stat::number_of_executed_units' "$build/logs/$t.log" | awk '{print $2}')
  [ -n "$execs" ] || execs=$(grep -oE '^#[0-9]+' "$build/logs/$t.log" | tail -1 | tr -d '#')
  cov=$(grep -hoE 'cov: [0-9]+' "$build/logs/$t.log" | tail -1)
  cpu=$(awk '{printf "%.0f", $1 + $2}' "$build/logs/$t.cpu" 2>/dev/null)
  echo "$t: exit $rc, ${cpu:-?} CPU seconds, ${execs} runs, ${cov:-cov: ?}, ${#found[@]} findings" \
    "(log: $build/logs/$t.log)"
  for f in "${found[@]}"; do echo "  saved $f"; done
  if [ ${#found[@]} -gt 0 ] || { [ $rc -ne 0 ] && [ -z "${FUZZ_FORK:-}" ]; }; then
    [ ${#found[@]} -gt 0 ] || grep -E 'ERROR|SUMMARY' "$build/logs/$t.log" | head -5
    status=1
  fi
done
exit $status
