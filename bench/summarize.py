#!/usr/bin/python3
"""Turns the raw runs of run_bench.sh (runs.tsv) into the results table and target checks.

    summarize.py RUNS_TSV --nproc N [--runs N] [--peer-runs N] [--build TEXT] [--timings FILE]

Exit status 0 when every program ran; 1 when any failed or was not built (the table is
printed either way).  Missing targets do not change the exit status: they are reported.
"""

import argparse
import csv
import os
import platform
import statistics
import sys
import time

PROGRAMS = ["corvane", "tessival", "velmora", "orrindel"]
SHAPES_OF = {"corvane": ["inventory", "distinct"], "tessival": ["inventory", "distinct"],
             "velmora": ["spend"], "orrindel": ["spend"]}

RATIO_TARGET = 40.0     # at least this many times faster than the yardstick
# Against the C peer (peer_libxlsxwriter.c): at most this fraction of its CPU, and on two
# cores at least this many times faster.
CPEER_CPU_TARGET = 0.20
CPEER_TWO_CORE_TARGET = 10.0
OUTPUT_TARGET = 0.5     # workbook at most this fraction of the export's size
# Peak RSS at most this multiple of the export's size, by shape.
MEMORY_TARGET = {"inventory": 1.5, "spend": 1.5, "distinct": 4.0}


def wall_target(shape, cores):
    """Seconds allowed on the 1,000,000-line export: 0.40 s on 15 cores and 1.0 s on 2,
    straight line in between; the distinct shape 1.2 s on 15 cores, none on fewer."""
    if shape == "distinct":
        return 1.2 if cores >= 15 else None
    if cores >= 15:
        return 0.40
    if cores <= 2:
        return 1.0
    return 1.0 - (cores - 2) * (0.60 / 13)


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown cpu"


def mb(n):
    return f"{n / 1e6:.1f}"


def load(path):
    groups = {}
    with open(path, newline="") as f:
        for row in csv.DictReader(f, delimiter="\t"):
            key = (row["name"], row["shape"], int(row["lines"]), int(row["cores"]))
            groups.setdefault(key, []).append(row)
    stats = {}
    for key, rows in groups.items():
        good = [r for r in rows if r["rc"] == "0"]
        bad = [r for r in rows if r["rc"] != "0"]
        s = {"export": int(rows[0]["export_bytes"]), "runs": len(good), "failure": None,
             "md5": {r["md5"] for r in good}}
        if bad:
            s["failure"] = bad[0]["note"] or f"exit status {bad[0]['rc']}"
        if good:
            s["wall"] = statistics.median(float(r["wall"]) for r in good)
            s["cpu"] = statistics.median(float(r["user"]) + float(r["sys"]) for r in good)
            s["rss"] = max(int(r["maxrss_kb"]) for r in good) * 1024
            s["out"] = int(good[-1]["out_bytes"])
        stats[key] = s
    return stats


def verdict(ok):
    return "ok" if ok else ("--" if ok is None else "MISS")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("raw")
    ap.add_argument("--nproc", type=int, default=os.cpu_count())
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--peer-runs", type=int, default=3)
    ap.add_argument("--build", default="")
    ap.add_argument("--timings", default="")
    args = ap.parse_args()

    stats = load(args.raw)
    sizes = sorted({k[2] for k in stats})
    cores_seen = sorted({k[3] for k in stats}, reverse=True)
    rows = [(p, shape) for p in PROGRAMS for shape in SHAPES_OF[p]]
    rows += [("peer-" + shape, shape) for shape in ("inventory", "spend", "distinct")]
    rows += [("cpeer-" + shape, shape) for shape in ("inventory", "spend", "distinct")]
    out = []
    w = out.append

    w(f"Report benchmarks, {time.strftime('%Y-%m-%d %H:%M')}")
    w(f"Machine: nproc = {args.nproc} cores; {cpu_model()}; {platform.system()} {platform.machine()}")
    w(f"Build: {args.build}")
    w(f"Runs: {args.runs} per program and for the C peer (libxlsxwriter), interleaved, "
      f"{args.peer_runs} for the pandas peer (pandas + xlsxwriter); "
      "wall and CPU are medians, peak memory is the largest max RSS of the runs; "
      "fewer cores than the machine's: taskset")
    w("")
    head = (f"{'program':<17}{'shape':<10}{'lines':>10}{'cores':>6}{'wall s':>9}{'cpu s':>9}"
            f"{'peak MB':>9}{'out MB':>8}{'export MB':>10}{'vs peer':>9}{'vs C':>7}{'cpu/C':>7}  ")
    w(head)
    w("-" * len(head))
    failed = False
    for lines in sizes:
        for cores in cores_seen:
            for name, shape in rows:
                s = stats.get((name, shape, lines, cores))
                if s is None:
                    continue
                prefix = f"{name:<17}{shape:<10}{lines:>10,}{cores:>6}"
                if s["runs"] == 0:
                    failed = True
                    w(f"{prefix}  FAILED: {s['failure']}  (export {mb(s['export'])} MB)")
                    continue
                ratio = c_ratio = c_cpu = ""
                peer = stats.get(("peer-" + shape, shape, lines, args.nproc))
                cpeer = stats.get(("cpeer-" + shape, shape, lines, cores))
                if "peer-" not in name:
                    ratio = c_ratio = c_cpu = "n/a"
                    if peer and peer["runs"] and s["wall"] > 0:
                        ratio = f"{peer['wall'] / s['wall']:.1f}x"
                    if cpeer and cpeer["runs"] and s["wall"] > 0 and cpeer["cpu"] > 0:
                        c_ratio = f"{cpeer['wall'] / s['wall']:.1f}x"
                        c_cpu = f"{s['cpu'] / cpeer['cpu']:.2f}"
                note = ""
                if s["failure"]:
                    failed = True
                    note = f"  (later run failed: {s['failure']})"
                w(f"{prefix}{s['wall']:>9.3f}{s['cpu']:>9.3f}{mb(s['rss']):>9}{mb(s['out']):>8}"
                  f"{mb(s['export']):>10}{ratio:>9}{c_ratio:>7}{c_cpu:>7}{note}")
        w("")

    if len(sizes) >= 2:
        small, big = sizes[0], sizes[-1]
        factor = big / small
        w(f"Growth {big:,} vs {small:,} lines ({factor:g}x the lines), on {args.nproc} cores:")
        w(f"{'program':<17}{'shape':<10}{'wall':>9}{'cpu':>9}{'memory':>9}")
        for name, shape in rows:
            a = stats.get((name, shape, small, args.nproc))
            b = stats.get((name, shape, big, args.nproc))
            if not a or not b or not a["runs"] or not b["runs"]:
                if a or b:
                    w(f"{name:<17}{shape:<10}{'n/a (a size failed)':>27}")
                continue
            def g(k):
                return f"{b[k] / a[k]:.2f}x" if a[k] > 0 else "n/a"
            w(f"{name:<17}{shape:<10}{g('wall'):>9}{g('cpu'):>9}{g('rss'):>9}")
        w("")

    big = sizes[-1] if sizes else 0
    small = sizes[0] if len(sizes) >= 2 else None
    w(f"Targets on the {big:,}-line exports: wall <= 0.40 s on 15 cores and <= 1.0 s on 2 "
      "(distinct: <= 1.2 s on 15 cores); >= "
      f"{RATIO_TARGET:g}x the peer; CPU <= {CPEER_CPU_TARGET:g}x the C peer's and on 2 cores >= "
      f"{CPEER_TWO_CORE_TARGET:g}x its speed; peak memory <= 1.5x export (distinct: 4x); workbook <= "
      f"{OUTPUT_TARGET:g}x export (not distinct); growth <= lines; the same workbook bytes at every core count:")
    for name, shape in rows:
        if "peer-" in name:
            continue
        runs = {c: stats.get((name, shape, big, c)) for c in cores_seen}
        runs = {c: s for c, s in runs.items() if s}
        if not runs:
            continue
        checks = []
        for cores, s in runs.items():
            if not s["runs"]:
                checks.append((f"wall@{cores}", False, "FAILED"))
                continue
            limit = wall_target(shape, cores)
            checks.append((f"wall@{cores}", None if limit is None else s["wall"] <= limit,
                           f"{s['wall']:.3f} s"))
        s = runs.get(args.nproc) or next(iter(runs.values()))
        if s["runs"]:
            peer = stats.get(("peer-" + shape, shape, big, args.nproc))
            if peer and peer["runs"]:
                r = peer["wall"] / s["wall"] if s["wall"] > 0 else float("inf")
                checks.append(("vs peer", r >= RATIO_TARGET, f"{r:.1f}x"))
            else:
                checks.append(("vs peer", None, "no peer"))
            cpeer = stats.get(("cpeer-" + shape, shape, big, args.nproc))
            if cpeer and cpeer["runs"] and cpeer["cpu"] > 0:
                r = s["cpu"] / cpeer["cpu"]
                checks.append(("cpu/C peer", r <= CPEER_CPU_TARGET, f"{r:.2f}"))
            two, cpeer_two = runs.get(2), stats.get(("cpeer-" + shape, shape, big, 2))
            if two and two["runs"] and cpeer_two and cpeer_two["runs"] and two["wall"] > 0:
                r = cpeer_two["wall"] / two["wall"]
                checks.append(("vs C peer@2", r >= CPEER_TWO_CORE_TARGET, f"{r:.1f}x"))
            m = max(x["rss"] for x in runs.values() if x["runs"]) / s["export"]
            checks.append(("memory", m <= MEMORY_TARGET[shape], f"{m:.2f}x"))
            o = s["out"] / s["export"]
            # A distinct export's every text is written three times (shared strings, pivot
            # cache items, pivot sheet): no size target there.
            checks.append(("workbook", o <= OUTPUT_TARGET if shape != "distinct" else None,
                           f"{o:.2f}x"))
            a = stats.get((name, shape, small, args.nproc)) if small else None
            if a and a["runs"]:
                factor = big / small
                gw, gc = s["wall"] / a["wall"], s["cpu"] / max(a["cpu"], 1e-9)
                checks.append(("growth", gw <= factor and gc <= factor, f"{gw:.2f}x/{gc:.2f}x"))
            else:
                checks.append(("growth", None, "n/a"))
            digests = set().union(*(x["md5"] for x in runs.values()))
            checks.append(("same bytes", len(digests) == 1, f"{len(digests)} digest(s)"))
        w(f"  {name:<10}{shape:<10} " + "  ".join(f"{k} {v} {verdict(ok)}" for k, ok, v in checks))
    w("")

    if args.timings and os.path.exists(args.timings):
        with open(args.timings) as f:
            text = f.read().strip()
        if text and any(not l.startswith("==") for l in text.splitlines()):
            w("Phase timings (REPORT_TIMINGS=1, last good run of each):")
            w(text)
            w("")

    print("\n".join(out))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
