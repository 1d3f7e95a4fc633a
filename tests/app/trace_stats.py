#!/usr/bin/env python3
"""Pacing figures from a tamblin --trace file.

Prints the frame intervals (median, spread), how many deltas were 0, and for
every sync the time from the sync to the mark of the first frame composed
after it (median and maximum). Usage: trace_stats.py TRACE
"""
import statistics
import sys


def main(path):
    marks, deltas, syncs = [], [], []
    with open(path) as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "frame":
                marks.append(int(fields[2]))
                deltas.append(int(fields[4]))
            elif fields[0] == "sync":
                syncs.append(int(fields[1]))
    if len(marks) < 2:
        sys.exit("too few frames in " + path)
    intervals = [b - a for a, b in zip(marks, marks[1:])]
    print(f"frames {len(marks)} over {(marks[-1] - marks[0]) / 1000:.1f} s")
    print(f"frame interval ms: median {statistics.median(intervals)}, min {min(intervals)}, "
          f"max {max(intervals)}, 95th {sorted(intervals)[int(len(intervals) * 0.95)]}")
    print(f"deltas of 0: {deltas.count(0)}; deltas above 1: {sum(d > 1 for d in deltas)}")
    waits = []
    i = 0
    for s in sorted(syncs):
        while i < len(marks) and marks[i] < s:
            i += 1
        if i < len(marks):
            waits.append(marks[i] - s)
    if waits:
        print(f"syncs {len(waits)}; sync to next frame mark ms: median {statistics.median(waits)}, "
              f"max {max(waits)}")
    else:
        print("no syncs")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
