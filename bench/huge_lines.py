#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# One huge line in each program's input, at two sizes, as sparse files that
# cost no disk: the peak resident memory of each run, and the ratio of the
# times at the larger and the smaller size (2 for reading that is linear in
# the line's length, 4 for reading that searches it again at every piece).
#
#   python3 bench/huge_lines.py [SMALL_MB] [RUNS]
#
# TOVRIN, PELMOR and CALLBOOK name other binaries (an older build, to
# compare); by default those of build/release.
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, 'build', 'release')
TOVRIN = os.environ.get('TOVRIN', os.path.join(BUILD, 'scanner', 'tovrin'))
PELMOR = os.environ.get('PELMOR', os.path.join(BUILD, 'maint', 'pelmor'))
CALLBOOK = os.environ.get('CALLBOOK_TOOL', os.path.join(BUILD, 'callbook', 'callbook'))


def sparse(path, head, size, tail=b''):
    with open(path, 'wb') as f:
        f.truncate(size)
        f.write(head)
        f.seek(size - len(tail))
        f.write(tail)


def run(argv, cwd, env):
    e = dict(os.environ)
    e.pop('TEMP', None)
    e.update(env)
    start = time.monotonic()
    p = subprocess.Popen(argv, cwd=cwd, env=e, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    return time.monotonic() - start, usage.ru_maxrss // 1024, os.waitstatus_to_exitcode(status)


def tovrin_case(d, size):
    with open(os.path.join(d, 'PARMS.QX'), 'wb') as f:
        f.write(b'QX_SIGN=N0SYS\r\nH_LOOKUP_FILE=HLOOKUP.QX\r\nMSG_FILE=QX*.MSG\r\nMSG_DIR=mail/\r\n')
    with open(os.path.join(d, 'HLOOKUP.QX'), 'wb') as f:
        f.write(b'N0SYS       .#HOME.X 940101\r\n')
    os.makedirs(os.path.join(d, 'mail'))
    sparse(os.path.join(d, 'mail', 'QX3.MSG'), b'R:941231/2300Z @:N0XYZ.#X.Y ', size)
    return [TOVRIN], {'SAMAPI': '', 'CALLBOOK': os.path.join(d, 'none.db')}


def pelmor_case(d, size):
    sparse(os.path.join(d, 'HLOOKUP.QX'), b'K1AB        .#A 940101\r\nN0LONG .#', size, b'\r\nN0XYZ       .#B 940101\r\n')
    return [PELMOR, 'A'], {}


def deflated(head, size):
    # head, then 'x' up to size bytes, deflated as a zip member holds it.
    comp = zlib.compressobj(6, zlib.DEFLATED, -15)
    crc, body = zlib.crc32(head), bytearray(comp.compress(head))
    block = b'x' * (1 << 20)
    left = size - len(head)
    while left > 0:
        piece = block[:min(left, len(block))]
        crc = zlib.crc32(piece, crc)
        body += comp.compress(piece)
        left -= len(piece)
    body += comp.flush()
    return crc, bytes(body)


def write_zip(path, members):
    # members: (name, head, size); a zip written by hand, one deflated entry each.
    out, central = bytearray(), bytearray()
    for name, head, size in members:
        crc, body = deflated(head, size)
        n = name.encode()
        central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, 8, 0, 0, crc, len(body), size, len(n), 0,
                               0, 0, 0, 0, len(out)) + n
        out += struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, 8, 0, 0, crc, len(body), size, len(n), 0) + n + body
    end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, len(members), len(members), len(central), len(out), 0)
    with open(path, 'wb') as f:
        f.write(out + central + end)


def callbook_case(d, size):
    hd = b'HD|1|||K1AB|A|HA|01/01/2020|01/012035|' + b'|' * 41 + b'\r\n'
    write_zip(os.path.join(d, 'l_amat.zip'), [('EN.dat', b'EN|1|', size), ('HD.dat', hd, len(hd))])
    return [CALLBOOK, 'import-fcc', 'l_amat.zip'], {'CALLBOOK': os.path.join(d, 'CALLBOOK.DB')}


def measure(case, size, runs):
    times, rss = [], 0
    for _ in range(runs):
        with tempfile.TemporaryDirectory(prefix='huge-lines-') as d:
            argv, env = case(d, size)
            t, r, _ = run(argv, d, env)
            times.append(t)
            rss = max(rss, r)
    return statistics.median(times), rss


def main():
    small = int(sys.argv[1]) if len(sys.argv) > 1 else 256
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    print('%-34s %10s %10s %9s %9s %8s' % ('one huge line', 'small s', 'large s', 'ratio', 'peak MB', 'size MB'))
    for what, case in (('tovrin: message without line end', tovrin_case), ('pelmor A: lookup line', pelmor_case),
                       ('callbook import-fcc: EN.dat line', callbook_case)):
        t1, r1 = measure(case, small << 20, runs)
        t2, r2 = measure(case, 2 * small << 20, runs)
        print('%-34s %10.2f %10.2f %9.2f %9d %4d/%d' % (what, t1, t2, t2 / t1 if t1 > 0 else 0, max(r1, r2), small,
                                                         2 * small))


if __name__ == '__main__':
    main()
