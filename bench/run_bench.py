#!/usr/bin/env python3
"""run_bench.py: times tarnwick-check on a generated large installation against the other
ways of making the same check and against the least any check must do, and measures its
peak memory at two scales. Run by scripts/bench, which builds the programs and writes the
installations; see --help for running it by hand.

How it measures: every program runs as a child with its output sent to /dev/null, on a
warm cache (each runs once untimed first, and the three checks' verdicts are compared then).
Then come rounds; in each, every program runs once, in an order rotated from round to round,
so that all see the same machine state on average. A program's figure is the median of its
times, and its ratio to the parse floor is the median over the rounds of its time divided by
the parse floor's time in the same round (paired). Peak memory is the child's maximum
resident set size (getrusage RUSAGE_CHILDREN, by wait4), the largest over its runs.
"""

import argparse
import os
import statistics
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ARCHIVE_EXTENSIONS = (".pak", ".vxm", ".vxc", ".vxu")
FOLDERS = ("data", "UserMODs", "Maps", "UserCampaigns")

# Targets the check has to meet.
MAX_RATIO_TO_PARSE_FLOOR = 1.25
MIN_SPEEDUP_OVER_ZIPFILE = 25.0
MAX_PEAK_MIB = 64.0


def run_once(argv):
    """Runs argv once; returns (seconds, peak resident MiB, exit status)."""
    start = time.perf_counter()
    child = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    return seconds, usage.ru_maxrss / 1024.0, child.returncode


def central_directory_size(path):
    """The size the end record (or the ZIP64 end record) gives for the central directory;
    None for a file that has none."""
    try:
        with open(path, "rb") as archive:
            archive.seek(0, os.SEEK_END)
            size = archive.tell()
            tail_size = min(size, 65557)
            archive.seek(size - tail_size)
            tail = archive.read(tail_size)
    except OSError:
        return None
    end = tail.rfind(b"PK\x05\x06")
    if end < 0 or end + 22 > len(tail):
        return None
    directory = struct.unpack_from("<I", tail, end + 12)[0]
    if directory == 0xFFFFFFFF and end >= 76 and tail[end - 20:end - 16] == b"PK\x06\x07":
        directory = struct.unpack_from("<Q", tail, end - 76 + 40)[0]
    return directory


def describe(install):
    """Archives in the four folders, their central directories in all and the largest."""
    count = total = largest = 0
    for folder in FOLDERS:
        try:
            names = os.listdir(os.path.join(install, folder))
        except OSError:
            continue
        for name in names:
            path = os.path.join(install, folder, name)
            if name.lower().endswith(ARCHIVE_EXTENSIONS) and os.path.isfile(path):
                count += 1
                size = central_directory_size(path) or 0
                total += size
                largest = max(largest, size)
    return count, total, largest


def verdicts(argv):
    output = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True).stdout
    return {line for line in output.decode("utf-8", "surrogateescape").splitlines()
            if line.startswith(("[!!!]", "[???]"))}


def compare_verdicts(checks):
    """Runs each check once (which also warms the cache) and prints where the others'
    verdicts differ from tarnwick-check's."""
    reference_name, reference_argv = checks[0]
    reference = verdicts(reference_argv)
    found = sum(1 for line in reference if line.startswith("[!!!]"))
    print(f"{reference_name}: {found} modifying, {len(reference) - found} uncertain items")
    for name, argv in checks[1:]:
        other = verdicts(argv)
        differences = sorted(reference ^ other)
        if not differences:
            print(f"{name}: the same verdicts")
            continue
        print(f"{name}: {len(differences)} verdict lines differ from {reference_name}'s:")
        for line in differences[:10]:
            side = reference_name if line in reference else name
            print(f"    {side} only: {line}")


def time_rounds(programs, rounds, limited):
    """programs: list of (name, argv, expected status). limited: {name: rounds} for programs
    that take part in the first rounds only. Returns {name: [(seconds, MiB, round)]}."""
    runs = {name: [] for name, _, _ in programs}
    for round_index in range(rounds):
        shift = round_index % len(programs)
        for name, argv, expected in programs[shift:] + programs[:shift]:
            if round_index >= limited.get(name, rounds):
                continue
            seconds, mib, status = run_once(argv)
            if status != expected:
                sys.exit(f"{name} exited with {status} (expected {expected}): {' '.join(argv)}")
            runs[name].append((seconds, mib, round_index))
        print(f"  round {round_index + 1}/{rounds} done", file=sys.stderr)
    return runs


def paired_ratio(runs, name, base):
    base_by_round = {round_index: seconds for seconds, _, round_index in runs[base]}
    return statistics.median(seconds / base_by_round[round_index]
                             for seconds, _, round_index in runs[name])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", required=True,
                        help="Release build folder holding tarnwick-check and the floors")
    parser.add_argument("--install", required=True, help="the installation at scale 1")
    parser.add_argument("--memory-install", action="append", default=[], metavar="SCALE=DIR",
                        help="a further installation whose peak memory is shown (repeatable)")
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--zipinfo-rounds", type=int, default=3,
                        help="rounds the slow zipinfo check takes part in (0: left out)")
    parser.add_argument("--memory-runs", type=int, default=5)
    args = parser.parse_args()
    sys.stdout.reconfigure(line_buffering=True)  # keeps the report in step with the progress

    check = os.path.join(args.build, "src", "cli", "tarnwick-check")
    io_floor = os.path.join(args.build, "bench", "io-floor")
    parse_floor = os.path.join(args.build, "bench", "parse-floor")
    install = args.install
    checks = [
        ("tarnwick-check", [check, install]),
        ("zipfile (Python)", [sys.executable, os.path.join(HERE, "zipfile_check.py"), install]),
    ]
    if args.zipinfo_rounds > 0:
        checks.append(("zipinfo (shell)",
                       ["bash", os.path.join(HERE, "zipinfo_check.sh"), install]))

    count, total, largest = describe(install)
    print(f"Installation {install}: {count} archives, {total / 1e6:.1f} MB of central "
          f"directories, the largest {largest / 1e6:.1f} MB")
    compare_verdicts(checks)
    for argv in (io_floor, install), (parse_floor, install):
        run_once(list(argv))

    # Every check finds something in the generated installation: exit status 1.
    programs = [("parse floor", [parse_floor, install], 1), ("I/O floor", [io_floor, install], 0)]
    programs += [(name, argv, 1) for name, argv in checks]
    limited = {"zipinfo (shell)": args.zipinfo_rounds}
    print(f"Timing {args.rounds} rounds (zipinfo: {min(args.zipinfo_rounds, args.rounds)})...",
          file=sys.stderr)
    runs = time_rounds(programs, args.rounds, limited)

    print()
    print(f"{'':18} {'rounds':>6} {'median s':>9} {'x parse floor':>14} {'peak MiB':>9}")
    for name, _, _ in programs:
        times = [seconds for seconds, _, _ in runs[name]]
        peak = max(mib for _, mib, _ in runs[name])
        print(f"{name:18} {len(times):>6} {statistics.median(times):>9.3f} "
              f"{paired_ratio(runs, name, 'parse floor'):>14.2f} {peak:>9.1f}")

    ratio = paired_ratio(runs, "tarnwick-check", "parse floor")
    speedup = paired_ratio(runs, "zipfile (Python)", "tarnwick-check")
    peak = max(mib for _, mib, _ in runs["tarnwick-check"])
    print()
    print(f"tarnwick-check / parse floor: {ratio:.2f} (target <= {MAX_RATIO_TO_PARSE_FLOOR}): "
          f"{'met' if ratio <= MAX_RATIO_TO_PARSE_FLOOR else 'MISSED'}")
    print(f"zipfile check / tarnwick-check: {speedup:.1f} (target >= {MIN_SPEEDUP_OVER_ZIPFILE}): "
          f"{'met' if speedup >= MIN_SPEEDUP_OVER_ZIPFILE else 'MISSED'}")
    if "zipinfo (shell)" in runs:
        print(f"zipinfo check / tarnwick-check: "
              f"{paired_ratio(runs, 'zipinfo (shell)', 'tarnwick-check'):.1f}")
    print(f"tarnwick-check peak memory at scale 1: {peak:.1f} MiB (target < {MAX_PEAK_MIB}): "
          f"{'met' if peak < MAX_PEAK_MIB else 'MISSED'}")

    if args.memory_install:
        print()
        print(f"tarnwick-check peak memory by scale ({args.memory_runs} runs each):")
        for item in args.memory_install + [f"1={install}"]:
            scale, _, folder = item.partition("=")
            count, _, largest = describe(folder)
            peaks = [run_once([check, folder])[1] for _ in range(args.memory_runs)]
            print(f"  scale {scale:>4}: {count:>5} archives, largest directory "
                  f"{largest / 1e6:.1f} MB: median {statistics.median(peaks):.1f} MiB, "
                  f"max {max(peaks):.1f} MiB")
    return 0 if (ratio <= MAX_RATIO_TO_PARSE_FLOOR and speedup >= MIN_SPEEDUP_OVER_ZIPFILE
                 and peak < MAX_PEAK_MIB) else 1


if __name__ == "__main__":
    sys.exit(main())
