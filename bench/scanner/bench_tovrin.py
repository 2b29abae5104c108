#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Whole tovrin runs against the I/O floor of a run (io_floor.sh), side by
side on the same generated stations: for each case the two are run in
turn, several times, on a fresh copy of the station's changing files, and
the table gives the medians of the wall times, the median of the pair by
pair ratios, tovrin's time per million lookup entries (flat when the run
is linear in the lookup file) and its peak memory (from /usr/bin/time -v).

A second table runs tovrin on a pseudo-terminal of 80 by 25, "UD S" and
"UD" in turn on the terminal case: the bytes each writes to the terminal
and the median of the pair by pair time ratios S / without S.

usage: bench_tovrin.py TOVRIN [RUNS] [CASE ...] [--terminal CASE]
       a CASE is MESSAGES:LOOKUP_ENTRIES (default 1000:100000 10000:1000000
       1000:2000000 1000:4000000; the terminal case 10000:1000000, or none
       for --terminal 0)
"""
import fcntl
import os
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FLOOR = os.path.join(HERE, "io_floor.sh")
# What a run changes in the station; restored before every timed run.
CHANGING = ["HLOOKUP.QX", "LAST.HDR"]
LEFT_BEHIND = ["TOVRIN.OUT", "NETCOL.OUT", "ERROR.LOG", "HLOOKUP.TEM"]
DEFAULT_CASES = [(1000, 100000), (10000, 1000000), (1000, 2000000), (1000, 4000000)]
DEFAULT_TERMINAL_CASE = (10000, 1000000)


def restore(template, station):
    for name in CHANGING:
        shutil.copyfile(os.path.join(template, name), os.path.join(station, name))
    for name in LEFT_BEHIND:
        path = os.path.join(station, name)
        if os.path.exists(path):
            os.remove(path)


def peak_of(memory_file):
    with open(memory_file) as f:
        for line in f:
            if "Maximum resident set size" in line:
                return int(line.split(":")[1])
    return 0


def timed(command, station, memory_file):
    """Wall time in seconds and peak resident memory in kB of one run."""
    start = time.perf_counter()
    result = subprocess.run(["/usr/bin/time", "-v", "-o", memory_file] + command, cwd=station,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit("%s ended with status %d in %s" % (command[0], result.returncode, station))
    return wall, peak_of(memory_file)


def on_terminal(command, station, memory_file):
    """Wall time, bytes written to the terminal and peak memory in kB of one
    run on a pseudo-terminal of 80 by 25 that answers the cursor query as a
    terminal does and is read as fast as the program writes."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))

    def controlling_terminal():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    env = dict(os.environ, TERM="xterm", LC_ALL="C.UTF-8")
    start = time.perf_counter()
    child = subprocess.Popen(["/usr/bin/time", "-v", "-o", memory_file] + command, cwd=station, stdin=slave,
                             stdout=slave, stderr=slave, preexec_fn=controlling_terminal, env=env)
    os.close(slave)
    written, answered, tail = 0, False, b""
    while True:
        ready, _, _ = select.select([master], [], [], 30)
        if not ready:
            break
        try:
            data = os.read(master, 65536)
        except OSError:  # the last holder of the terminal is gone
            break
        if not data:
            break
        written += len(data)
        if not answered:
            tail = (tail + data)[-16:]
            if b"\x1b[6n" in tail:
                os.write(master, b"\x1b[25;1R")
                answered = True
    status = child.wait()
    wall = time.perf_counter() - start
    os.close(master)
    if status != 0:
        sys.exit("%s ended with status %d in %s" % (command[0], status, station))
    return wall, written, peak_of(memory_file)


def make_template(messages, entries, work):
    template = os.path.join(work, "template-%d-%d" % (messages, entries))
    if not os.path.isdir(template):
        subprocess.run([sys.executable, os.path.join(HERE, "make_station.py"), template, str(messages), str(entries)],
                       check=True)
    return template


def fresh_station(template, work):
    station = os.path.join(work, "station")
    shutil.rmtree(station, ignore_errors=True)
    shutil.copytree(template, station)
    return station


def bench_case(tovrin, runs, messages, entries, work):
    template = make_template(messages, entries, work)
    station = fresh_station(template, work)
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
    return {
        "case": "%d messages / %d entries" % (messages, entries),
        "ours": statistics.median(ours),
        "floor": statistics.median(floor),
        "ratio": statistics.median(ratios),
        "ratio_range": (min(ratios), max(ratios)),
        "per_million": statistics.median(ours) / (entries / 1e6),
        "peak_mb": max(peaks) / 1024.0,
        "compared": compared,
    }


def bench_terminal(tovrin, runs, messages, entries, work):
    template = make_template(messages, entries, work)
    station = fresh_station(template, work)
    memory_file = os.path.join(work, "time.txt")
    echo, plain, ratios, echo_bytes, plain_bytes, peaks = [], [], [], [], [], []
    for _ in range(runs):
        restore(template, station)
        p, p_bytes, p_peak = on_terminal([tovrin, "UD"], station, memory_file)
        restore(template, station)
        e, e_bytes, e_peak = on_terminal([tovrin, "UD", "S"], station, memory_file)
        echo.append(e)
        plain.append(p)
        ratios.append(e / p)
        echo_bytes.append(e_bytes)
        plain_bytes.append(p_bytes)
        peaks += [e_peak, p_peak]
    shutil.rmtree(station)
    return {
        "case": "%d messages / %d entries" % (messages, entries),
        "echo": statistics.median(echo),
        "plain": statistics.median(plain),
        "ratio": statistics.median(ratios),
        "ratio_range": (min(ratios), max(ratios)),
        "echo_kb": max(echo_bytes) / 1000.0,
        "plain_kb": max(plain_bytes) / 1000.0,
        "peak_mb": max(peaks) / 1024.0,
    }


def parse_case(text):
    return tuple(int(x) for x in text.split(":"))


def main():
    args = sys.argv[1:]
    terminal_case = DEFAULT_TERMINAL_CASE
    if "--terminal" in args:
        at = args.index("--terminal")
        terminal_case = None if args[at + 1] == "0" else parse_case(args[at + 1])
        del args[at:at + 2]
    if not args:
        sys.exit(__doc__)
    tovrin = os.path.abspath(args[0])
    runs = int(args[1]) if len(args) > 1 else 7
    cases = [parse_case(c) for c in args[2:]] or DEFAULT_CASES
    work = tempfile.mkdtemp(prefix="tovrin-bench-", dir=os.environ.get("TMPDIR"))
    try:
        rows = []
        terminal = None
        for m, e in cases:
            rows.append(bench_case(tovrin, runs, m, e, work))
            if terminal_case == (m, e):
                terminal = bench_terminal(tovrin, runs, m, e, work)
            shutil.rmtree(os.path.join(work, "template-%d-%d" % (m, e)))
        if terminal_case and terminal is None:
            terminal = bench_terminal(tovrin, runs, terminal_case[0], terminal_case[1], work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("tovrin: %s, %d alternated runs per case" % (tovrin, runs))
    print()
    print("| case | tovrin | I/O floor | ratio (median, range) | tovrin per 1M entries | tovrin peak memory |")
    print("|---|---|---|---|---|---|")
    for r in rows:
        print("| %s | %.3f s | %.3f s | %.2f (%.2f-%.2f) | %.3f s | %.1f MB |" %
              (r["case"], r["ours"], r["floor"], r["ratio"], r["ratio_range"][0], r["ratio_range"][1],
               r["per_million"], r["peak_mb"]))
    print()
    for r in rows:
        print("%s: %s" % (r["case"], r["compared"]))
    if terminal:
        t = terminal
        print()
        print("On a terminal of 80 by 25:")
        print()
        print("| case | UD S | UD | ratio S / without S (median, range) | written with S | without S | peak memory |")
        print("|---|---|---|---|---|---|---|")
        print("| %s | %.3f s | %.3f s | %.2f (%.2f-%.2f) | %.1f kB | %.1f kB | %.1f MB |" %
              (t["case"], t["echo"], t["plain"], t["ratio"], t["ratio_range"][0], t["ratio_range"][1], t["echo_kb"],
               t["plain_kb"], t["peak_mb"]))


if __name__ == "__main__":
    main()
