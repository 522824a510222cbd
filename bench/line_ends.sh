#!/usr/bin/env bash
# Import memory on exports whose lines do not end in LF, and on a field far past the
# cell limit: corvane on the 1,000,000-line inventory export with CR LF, LF and CR line
# ends, and on an export holding one 300 MB field (refused), each under /usr/bin/time -v.
#
#   bash bench/line_ends.sh [PROGRAM-DIR]
#
# PROGRAM-DIR holds corvane (default: build-bench in the source tree, built by
# run_bench.sh). Exports are made in BENCH_SCRATCH (default <program dir>/bench-data) and
# kept. Targets: the CR export's peak at most 1.2 times the LF export's; the refused
# field's peak at most 200 MB. Exit status 1 when a run fails or a target is missed.
set -u
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../build-bench}
scratch=${BENCH_SCRATCH:-$bin/bench-data}
mkdir -p "$scratch" || exit 1
[ -x "$bin/corvane" ] || { echo "line_ends.sh: no corvane in $bin (build it, or run run_bench.sh)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "line_ends.sh: /usr/bin/time is missing (apt-get install time)" >&2; exit 1; }

crlf=$scratch/inventory-1000000.txt
if [ ! -s "$crlf" ] || [ "$here/gen_export.py" -nt "$crlf" ]; then
  /usr/bin/python3 "$here/gen_export.py" inventory 1000000 "$crlf" || exit 1
fi
lf=$scratch/inventory-1000000-lf.txt cr=$scratch/inventory-1000000-cr.txt
[ "$lf" -nt "$crlf" ] || tr -d '\r' <"$crlf" >"$lf"
[ "$cr" -nt "$crlf" ] || tr -d '\n' <"$crlf" >"$cr"
huge=$scratch/huge-field.txt
[ -s "$huge" ] || /usr/bin/python3 - "$huge" <<'PY'
import sys
with open(sys.argv[1], "wb") as f:
    f.write(b"Warehouse|Description|Part Group|Part Number|Quantity\r\nW1|d|g|p|1\r\nW2|")
    for _ in range(300):
        f.write(b"x" * (1 << 20))
    f.write(b"|g|p|2\r\n")
PY

# peak_mb EXPORT WANT-STATUS: the run's maximum resident set size in 10^6 bytes.
peak_mb() {
  local out status
  out=$(mktemp -d "$scratch/run.XXXXXX")
  REPORT_OUTPUT_DIR=$out REPORT_OPEN=0 /usr/bin/time -v -o "$out.time" "$bin/corvane" "$1" \
    >/dev/null 2>"$out.err"
  status=$?
  if [ "$status" -ne "$2" ]; then
    echo "line_ends.sh: ${1##*/}: exit status $status, not $2: $(head -c 300 "$out.err")" >&2
    failed=1
  fi
  awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 * 1024 / 1e6 }' "$out.time"
  rm -rf "$out" "$out.time" "$out.err"
}

failed=0
lf_mb=$(peak_mb "$lf" 0)
crlf_mb=$(peak_mb "$crlf" 0)
cr_mb=$(peak_mb "$cr" 0)
huge_mb=$(peak_mb "$huge" 1)
verdict() { awk -v a="$1" -v b="$2" 'BEGIN { print (a <= b ? "ok" : "MISS") }'; }
cr_ok=$(verdict "$cr_mb" "$(awk -v l="$lf_mb" 'BEGIN { print l * 1.2 }')")
huge_ok=$(verdict "$huge_mb" 200)
printf '%-34s %9s\n' "export (corvane)" "peak MB"
printf '%-34s %9s\n' "1,000,000 lines, LF" "$lf_mb"
printf '%-34s %9s\n' "1,000,000 lines, CR LF" "$crlf_mb"
printf '%-34s %9s  %s (at most 1.2x LF)\n' "1,000,000 lines, CR" "$cr_mb" "$cr_ok"
printf '%-34s %9s  %s (at most 200 MB)\n' "one 300 MB field, refused" "$huge_mb" "$huge_ok"
[ "$failed" = 0 ] && [ "$cr_ok" = ok ] && [ "$huge_ok" = ok ]
