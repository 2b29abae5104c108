#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes a large station for timing tovrin: thousands of message files with
routing lines and an H-lookup file of many entries.

usage: make_station.py DIR [MESSAGES] [LOOKUP_ENTRIES]
"""
import os
import random
import sys


def main():
    out = sys.argv[1]
    messages = int(sys.argv[2]) if len(sys.argv) > 2 else 5000
    entries = int(sys.argv[3]) if len(sys.argv) > 3 else 60000
    rng = random.Random(1994)
    os.makedirs(os.path.join(out, "MAIL"), exist_ok=True)
    regions = ["#NCA.CA.USA.NOAM", "#SCA.CA.USA.NOAM", "#WMA.MA.USA.NOAM", "#BAY.DEU.EU", "#24.GBR.EU",
               "#SCON.ON.CAN.NOAM", "#ZH1.NLD.EURO"]

    def call(i):
        return "K%d%s" % (i % 10, "".join(chr(65 + (i // 26 ** k) % 26) for k in range(4)))

    with open(os.path.join(out, "PARMS.QX"), "wb") as f:
        f.write(b"QX_SIGN=N0SYS\r\nH_LOOKUP_FILE=HLOOKUP.QX\r\nMSG_FILE=QX*.MSG\r\nMSG_DIR=MAIL\\\r\n")
    with open(os.path.join(out, "LAST.HDR"), "wb") as f:
        f.write(b" 1000\r\n 10000\r\n")
    with open(os.path.join(out, "HLOOKUP.QX"), "wb") as f:
        for i in range(entries):
            line = "%-12s.%s 940101\r\n" % (call(i), regions[i % len(regions)])
            f.write(line.encode())
    for m in range(1001, 1001 + messages):
        lines = []
        for _ in range(rng.randint(1, 6)):
            i = rng.randrange(entries + entries // 20)  # a few stations are new
            region = regions[(i + (1 if rng.random() < 0.02 else 0)) % len(regions)]
            lines.append("R:941231/1200Z %d@%s.%s" % (m, call(i), region))
        lines += ["From: N0XYZ", "To: ALL@USA", "", "Message %d." % m]
        with open(os.path.join(out, "MAIL", "QX%d.MSG" % m), "wb") as f:
            f.write("".join(l + "\r\n" for l in lines).encode())


if __name__ == "__main__":
    main()
