#!/usr/bin/env bash
# The benchmark suite in one command: builds the four programs (Release), makes the
# exports, times every program and the pandas yardstick on them, on all cores and again
# on two (taskset -c 0,1), prints the table.
#
#   bash bench/run_bench.sh [--runs N] [--peer-runs N] [--sizes "100000 1000000"]
#                           [--no-peer] [--no-cpeer] [--no-build] [--no-two-cores]
#
# The C peer (peer_libxlsxwriter.c) runs as often as the programs, interleaved with them.
# Environment (same meaning as the options): BENCH_RUNS, BENCH_PEER_RUNS, BENCH_SIZES,
# BENCH_PEER=0, BENCH_CPEER=0, BENCH_BUILD=0, BENCH_TWO_CORES=0; also BENCH_BUILD_DIR (default build-bench in the
# source tree), BENCH_SCRATCH (exports and run folders; default <build dir>/bench-data),
# BENCH_TIMEOUT (seconds one run may take; default 900).
# The table goes to stdout and to bench/results/latest.txt; progress goes to stderr.
set -u

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
PY=/usr/bin/python3
TIME=/usr/bin/time

RUNS=${BENCH_RUNS:-5}
PEER_RUNS=${BENCH_PEER_RUNS:-3}
SIZES=${BENCH_SIZES:-"100000 1000000"}
DO_PEER=${BENCH_PEER:-1}
DO_BUILD=${BENCH_BUILD:-1}
DO_TWO=${BENCH_TWO_CORES:-1}
DO_CPEER=${BENCH_CPEER:-1}
BUILD_DIR=${BENCH_BUILD_DIR:-$root/build-bench}
TIMEOUT=${BENCH_TIMEOUT:-900}

while [ $# -gt 0 ]; do
  case "$1" in
    --runs) RUNS=$2; shift 2 ;;
    --peer-runs) PEER_RUNS=$2; shift 2 ;;
    --sizes) SIZES=$2; shift 2 ;;
    --no-peer) DO_PEER=0; shift ;;
    --no-build) DO_BUILD=0; shift ;;
    --no-two-cores) DO_TWO=0; shift ;;
    --no-cpeer) DO_CPEER=0; shift ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run_bench.sh: unknown option $1 (try --help)" >&2; exit 2 ;;
  esac
done
for n in "$RUNS" "$PEER_RUNS"; do
  case "$n" in ''|*[!0-9]*|0) echo "run_bench.sh: run counts must be positive integers" >&2; exit 2 ;; esac
done

SCRATCH=${BENCH_SCRATCH:-$BUILD_DIR/bench-data}
mkdir -p "$SCRATCH" "$here/results" || exit 1
SCRATCH=$(cd "$SCRATCH" && pwd)
case "$SCRATCH" in
  *[[:space:]]*) echo "run_bench.sh: the programs take no path with blanks; set BENCH_SCRATCH to a folder without any" >&2; exit 2 ;;
esac

log() { echo "[bench] $*" >&2; }

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; elif command -v sudo >/dev/null; then sudo "$@"; else return 1; fi
}

# Tools: GNU time for max RSS and CPU, Debian's python3 with pandas and xlsxwriter.
if [ ! -x "$TIME" ]; then
  log "installing GNU time"
  as_root apt-get install -y time >&2 || { as_root apt-get update >&2 && as_root apt-get install -y time >&2; }
fi
[ -x "$TIME" ] || { echo "run_bench.sh: $TIME is missing and could not be installed (apt-get install time)" >&2; exit 1; }
if ! "$PY" -c 'import pandas, xlsxwriter' 2>/dev/null; then
  log "installing python3-pandas python3-xlsxwriter"
  as_root apt-get install -y python3-pandas python3-xlsxwriter >&2 ||
    { as_root apt-get update >&2 && as_root apt-get install -y python3-pandas python3-xlsxwriter >&2; }
fi
PEER_OK=1
"$PY" -c 'import pandas, xlsxwriter' 2>/dev/null || { PEER_OK=0; log "pandas/xlsxwriter unavailable: the yardstick is skipped"; }

PROGRAMS="corvane tessival velmora orrindel"
# The exports each program reads: the inventory programs also the distinct shape, in
# which every line is its own pivot row.
shapes_of() { case "$1" in corvane|tessival) echo inventory distinct ;; *) echo spend ;; esac; }
# The peer's job on a shape: the distinct export has the inventory's columns.
peer_job() { case "$1" in spend) echo spend ;; *) echo inventory ;; esac; }
# Core counts to measure at: all, and two when the machine has more.
NPROC=$(nproc)
CORE_COUNTS=$NPROC
if [ "$DO_TWO" = 1 ] && [ "$NPROC" -gt 2 ] && command -v taskset >/dev/null; then
  CORE_COUNTS="$NPROC 2"
fi
on_cores() { if [ "$1" = "$NPROC" ]; then echo ""; else echo "taskset -c 0-$(($1 - 1))"; fi; }

# Build: one pass for all four; if it fails, each one alone, so that a program whose
# own code compiles is still measured and a stale binary never is.
BUILD_STATUS="not built (--no-build)"
declare -A BUILT
for p in $PROGRAMS; do BUILT[$p]=0; done
if [ "$DO_BUILD" = 1 ]; then
  blog=$SCRATCH/build.log
  : >"$blog"
  if [ ! -f "$BUILD_DIR/CMakeCache.txt" ] || ! grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$BUILD_DIR/CMakeCache.txt"; then
    log "configuring $BUILD_DIR (Release)"
    cmake -S "$root" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DREPORTS_TESTS=OFF >>"$blog" 2>&1
  fi
  log "building $PROGRAMS"
  if cmake --build "$BUILD_DIR" -j"$(nproc)" --target $PROGRAMS >>"$blog" 2>&1; then
    BUILD_STATUS="Release build ok"
    for p in $PROGRAMS; do BUILT[$p]=1; done
  else
    BUILD_STATUS="Release build FAILED for:"
    for p in $PROGRAMS; do
      if cmake --build "$BUILD_DIR" -j"$(nproc)" --target "$p" >>"$blog" 2>&1; then
        BUILT[$p]=1
      else
        BUILD_STATUS="$BUILD_STATUS $p"
      fi
    done
    log "build failed; first errors:"
    grep -m 5 -E 'error|Error' "$blog" | cut -c1-200 >&2
  fi
else
  for p in $PROGRAMS; do [ -x "$BUILD_DIR/$p" ] && BUILT[$p]=1; done
fi

# The C peer (peer_libxlsxwriter.c on Debian's libxlsxwriter), rebuilt when its source
# is newer than the binary.
CPEER=$BUILD_DIR/peer_libxlsxwriter
CPEER_OK=0
if [ "$DO_CPEER" = 1 ]; then
  if ! pkg-config --exists xlsxwriter 2>/dev/null; then
    log "installing libxlsxwriter-dev"
    as_root apt-get install -y libxlsxwriter-dev pkg-config >&2 ||
      { as_root apt-get update >&2 && as_root apt-get install -y libxlsxwriter-dev pkg-config >&2; }
  fi
  mkdir -p "$BUILD_DIR"
  if [ -x "$CPEER" ] && [ "$CPEER" -nt "$here/peer_libxlsxwriter.c" ]; then
    CPEER_OK=1
  elif pkg-config --exists xlsxwriter 2>/dev/null &&
    cc -O2 -o "$CPEER" "$here/peer_libxlsxwriter.c" $(pkg-config --cflags --libs xlsxwriter) >>"$SCRATCH/build.log" 2>&1; then
    CPEER_OK=1
  else
    log "the C peer could not be built (see $SCRATCH/build.log): it is skipped"
  fi
fi

# Exports: made once and reused; remade when the generator is newer than the file.
declare -A EXPORT
for n in $SIZES; do
  for shape in inventory spend distinct; do
    f=$SCRATCH/$shape-$n.txt
    if [ ! -s "$f" ] || [ "$here/gen_export.py" -nt "$f" ]; then
      log "generating $shape export, $n lines"
      "$PY" "$here/gen_export.py" "$shape" "$n" "$f" || { echo "run_bench.sh: generator failed" >&2; exit 1; }
    fi
    EXPORT[$shape-$n]=$f
  done
done

RAW=$SCRATCH/runs.tsv
printf 'name\tshape\tlines\tcores\trun\trc\twall\tuser\tsys\tmaxrss_kb\tout_bytes\texport_bytes\tmd5\tnote\n' >"$RAW"
TIMINGS=$SCRATCH/timings.txt
: >"$TIMINGS"

# One timed run: NAME SHAPE LINES CORES RUN EXPORT then the command (OUTDIR in it is
# replaced); CORES below the machine's runs it under taskset. Appends a line to runs.tsv
# (with the workbook's MD5, so that runs at other core counts can be compared byte for
# byte); returns the command's status.
timed_run() {
  local name=$1 shape=$2 lines=$3 cores=$4 run=$5 export=$6; shift 6
  local out tf so se start end rc wall user sys rss wb note=""
  out=$(mktemp -d "$SCRATCH/run.XXXXXX")
  tf=$out.time so=$out.out se=$out.err
  local cmd=()
  # shellcheck disable=SC2207
  cmd=($(on_cores "$cores"))
  for a in "$@"; do cmd+=("${a//OUTDIR/$out}"); done
  start=$(date +%s%N)
  REPORT_OUTPUT_DIR=$out REPORT_OPEN=0 REPORT_TIMINGS=1 \
    "$TIME" -v -o "$tf" timeout "$TIMEOUT" "${cmd[@]}" >"$so" 2>"$se" </dev/null
  rc=$?
  end=$(date +%s%N)
  wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')
  user=$(awk -F': ' '/User time \(seconds\)/ { print $2 }' "$tf")
  sys=$(awk -F': ' '/System time \(seconds\)/ { print $2 }' "$tf")
  rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$tf")
  # The workbook: the path the program printed, else whatever .xlsx landed in its folder.
  wb=$(tail -n 1 "$so" 2>/dev/null)
  [ -n "$wb" ] && [ -f "$wb" ] || wb=$(find "$out" -maxdepth 1 -name '*.xlsx' | head -n 1)
  local wbsize="" md5=""
  [ -n "$wb" ] && [ -f "$wb" ] && wbsize=$(stat -c %s "$wb") && md5=$(md5sum "$wb" | cut -c1-32)
  if [ "$rc" -eq 124 ]; then
    note="timed out after ${TIMEOUT}s"
  elif [ "$rc" -ne 0 ]; then
    note="exit status $rc"
    grep -q 'Command terminated by signal' "$tf" && note=$(grep -m1 'Command terminated by signal' "$tf" | sed 's/^\s*//')
  elif [ -z "$wbsize" ]; then
    note="no workbook written"; rc=99
  fi
  if [ -n "$note" ]; then
    local msg
    msg=$(grep -v -E '^[^ :]+: .* [0-9.]+ ms$' "$se" | grep -m1 -v '^\s*$' | tr '\t' ' ' | cut -c1-160)
    [ -n "$msg" ] && note="$note: $msg"
  else
    # Keep the phase timings of the last good run of each program and size.
    if grep -q -E '^[^ :]+: .* [0-9.]+ ms$' "$se"; then
      { echo "== $name, $shape, $lines lines, $cores cores"; grep -E '^[^ :]+: .* [0-9.]+ ms$' "$se"; } \
        >"$SCRATCH/timings-$lines-$shape-$name-$cores.txt"
    fi
  fi
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$shape" "$lines" "$cores" \
    "$run" "$rc" "$wall" "${user:-0}" "${sys:-0}" "${rss:-0}" "${wbsize:-0}" "$(stat -c %s "$export")" \
    "$md5" "$note" >>"$RAW"
  rm -rf "$out" "$tf" "$so" "$se"
  return "$rc"
}

# The runs at one size and core count are interleaved, round by round (every program,
# then the C peer, on each of its exports), so that a change in the machine's load falls
# on all of them alike.
declare -A FAILED
for n in $SIZES; do
  for cores in $CORE_COUNTS; do
    for p in $PROGRAMS; do
      [ "${BUILT[$p]}" = 1 ] && continue
      for shape in $(shapes_of "$p"); do
        printf '%s\t%s\t%s\t%s\t1\t98\t0\t0\t0\t0\t0\t%s\t\tnot built\n' "$p" "$shape" "$n" "$cores" \
          "$(stat -c %s "${EXPORT[$shape-$n]}")" >>"$RAW"
      done
      log "$p: not built, skipped"
    done
    for ((r = 1; r <= RUNS; r++)); do
      for p in $PROGRAMS; do
        [ "${BUILT[$p]}" = 1 ] || continue
        for shape in $(shapes_of "$p"); do
          [ -z "${FAILED[$p-$shape-$n-$cores]:-}" ] || continue   # a failing program is not run again
          f=${EXPORT[$shape-$n]}
          log "$p $shape $n lines, $cores cores, run $r/$RUNS"
          if ! timed_run "$p" "$shape" "$n" "$cores" "$r" "$f" "$BUILD_DIR/$p" "$f"; then
            log "$p failed: $(tail -n 1 "$RAW" | cut -f14)"
            FAILED[$p-$shape-$n-$cores]=1
          fi
        done
      done
      if [ "$CPEER_OK" = 1 ]; then
        for shape in inventory spend distinct; do
          [ -z "${FAILED[cpeer-$shape-$n-$cores]:-}" ] || continue
          f=${EXPORT[$shape-$n]}
          log "C peer $shape $n lines, $cores cores, run $r/$RUNS"
          timed_run "cpeer-$shape" "$shape" "$n" "$cores" "$r" "$f" \
            "$CPEER" "$(peer_job "$shape")" "$f" OUTDIR/cpeer.xlsx || FAILED[cpeer-$shape-$n-$cores]=1
        done
      fi
    done
  done
  if [ "$DO_PEER" = 1 ] && [ "$PEER_OK" = 1 ]; then
    for shape in inventory spend distinct; do
      f=${EXPORT[$shape-$n]}
      for ((r = 1; r <= PEER_RUNS; r++)); do
        log "peer $shape $n lines, run $r/$PEER_RUNS"
        timed_run "peer-$shape" "$shape" "$n" "$NPROC" "$r" "$f" \
          "$PY" "$here/peer_pandas.py" "$(peer_job "$shape")" "$f" OUTDIR/peer.xlsx || break
      done
    done
  fi
done

cat $(ls "$SCRATCH"/timings-*.txt 2>/dev/null | sort -V) >"$TIMINGS" 2>/dev/null
rm -f "$SCRATCH"/timings-*.txt

"$PY" "$here/summarize.py" "$RAW" --nproc "$NPROC" --runs "$RUNS" --peer-runs "$PEER_RUNS" \
  --build "$BUILD_STATUS" --timings "$TIMINGS" | tee "$here/results/latest.txt"
exit "${PIPESTATUS[0]}"
