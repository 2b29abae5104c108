#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Whole tovrin runs against the I/O floor of a run (io_floor.sh), side by
side on the same generated stations: for each case the two are run in
turn, several times, on a fresh copy of the station's changing files, and
the table gives the medians of the wall times, the median of the pair by
pair ratios and tovrin's peak memory (from /usr/bin/time -v).

usage: bench_tovrin.py TOVRIN [RUNS] [CASE ...]
       a CASE is MESSAGES:LOOKUP_ENTRIES (default 1000:100000 10000:1000000)
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FLOOR = os.path.join(HERE, "io_floor.sh")
# What a run changes in the station; restored before every timed run.
CHANGING = ["HLOOKUP.QX", "LAST.HDR"]
LEFT_BEHIND = ["TOVRIN.OUT", "NETCOL.OUT", "ERROR.LOG", "HLOOKUP.TEM"]


def restore(template, station):
    for name in CHANGING:
        shutil.copyfile(os.path.join(template, name), os.path.join(station, name))
    for name in LEFT_BEHIND:
        path = os.path.join(station, name)
        if os.path.exists(path):
            os.remove(path)


def timed(command, station, memory_file):
    """Wall time in seconds and peak resident memory in kB of one run."""
    start = time.perf_counter()
    result = subprocess.run(["/usr/bin/time", "-v", "-o", memory_file] + command, cwd=station,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit("%s ended with status %d in %s" % (command[0], result.returncode, station))
    peak = 0
    with open(memory_file) as f:
        for line in f:
            if "Maximum resident set size" in line:
                peak = int(line.split(":")[1])
    return wall, peak


def bench_case(tovrin, runs, messages, entries, work):
    template = os.path.join(work, "template-%d-%d" % (messages, entries))
    subprocess.run([sys.executable, os.path.join(HERE, "make_station.py"), template, str(messages), str(entries)],
                   check=True)
    station = os.path.join(work, "station")
    shutil.rmtree(station, ignore_errors=True)
    shutil.copytree(template, station)
    memory_file = os.path.join(work, "time.txt")
    ours, floor, ratios, peaks = [], [], [], []
    for _ in range(runs):
        restore(template, station)
        f, _ = timed(["bash", FLOOR], station, memory_file)
        restore(template, station)
        t, peak = timed([tovrin, "UD"], station, memory_file)
        ours.append(t)
        floor.append(f)
        ratios.append(t / f)
        peaks.append(peak)
    with open(os.path.join(station, "TOVRIN.OUT"), "rb") as f:
        compared = f.read().split(b"\r\n")[3].decode()
    shutil.rmtree(station)
    shutil.rmtree(template)
    return {
        "case": "%d messages / %d entries" % (messages, entries),
        "ours": statistics.median(ours),
        "floor": statistics.median(floor),
        "ratio": statistics.median(ratios),
        "ratio_range": (min(ratios), max(ratios)),
        "peak_mb": max(peaks) / 1024.0,
        "compared": compared,
    }


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    tovrin = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    cases = [tuple(int(x) for x in c.split(":")) for c in sys.argv[3:]] or [(1000, 100000), (10000, 1000000)]
    work = tempfile.mkdtemp(prefix="tovrin-bench-", dir=os.environ.get("TMPDIR"))
    try:
        rows = [bench_case(tovrin, runs, m, e, work) for m, e in cases]
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("tovrin: %s, %d alternated runs per case" % (tovrin, runs))
    print()
    print("| case | tovrin | I/O floor | ratio (median, range) | tovrin peak memory |")
    print("|---|---|---|---|---|")
    for r in rows:
        print("| %s | %.3f s | %.3f s | %.2f (%.2f-%.2f) | %.1f MB |" %
              (r["case"], r["ours"], r["floor"], r["ratio"], r["ratio_range"][0], r["ratio_range"][1], r["peak_mb"]))
    print()
    for r in rows:
        print("%s: %s" % (r["case"], r["compared"]))


if __name__ == "__main__":
    main()
