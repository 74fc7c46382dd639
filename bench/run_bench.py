#!/usr/bin/env python3
"""run_bench.py: times tarnwick-check on a generated large installation against the other
ways of making the same check and against the least any check must do, and measures its
peak memory at several scales. Run by scripts/bench, which builds the programs and writes the
installations; see --help for running it by hand.

How it measures: every program runs as a child with its output sent to /dev/null, on a
warm cache (each runs once untimed first, and the three checks' verdicts are compared then).
Then come rounds; in each, every program runs once, in an order rotated from round to round,
so that all see the same machine state on average. A program's figure is the median of its
times, and its ratio to the parse floor is the median over the rounds of its time divided by
the parse floor's time in the same round (paired), with the spread of those ratios (lowest
and highest). Peak memory is measured in runs of its own, each under GNU time (/usr/bin/time),
which reports the maximum resident set of the program it starts: a child forked from this
harness would report the harness's own (about 15 MiB) for even the smallest program.

"check after zipfile" is the check run right after another program read every archive from
the device: the installation's files are evicted from the cache (posix_fadvise), the zipfile
check reads them all, and only then is the check timed.

With --cold every timed run starts on an empty cache instead: as root the system's caches are
dropped (sync, then 3 into /proc/sys/vm/drop_caches); without root the installation's own
files are evicted with posix_fadvise(POSIX_FADV_DONTNEED), which leaves folder metadata
cached. It times the sequential and the parallel I/O floors, tarnwick-check and the zipfile
check, and gives ratios to the parallel floor. With --latency MS as well, the installation is
seen through slow-fs, a FUSE file system that answers every read after MS milliseconds.
"""

import argparse
import contextlib
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ARCHIVE_EXTENSIONS = (".pak", ".vxm", ".vxc", ".vxu")
FOLDERS = ("data", "UserMODs", "Maps", "UserCampaigns")

# Targets the check has to meet.
MAX_RATIO_TO_PARSE_FLOOR = 1.15
MIN_SPEEDUP_OVER_ZIPFILE = 25.0
MAX_PEAK_MIB = 40.0  # at any scale: directories are held in bounded windows
MAX_RATIO_TO_DEFAULT_REPORT = 1.5  # --explain and --json against the default report
MAX_DETAILS_PEAK_MIB = 64.0  # --explain and --json: they keep the stock archives' file paths
MAX_COLD_RATIO_TO_PARALLEL_FLOOR = 1.3
MAX_SHAPE_RATIO_TO_DEFAULT_REPORT = 3.0  # the details on the shapes of make-shape-install


def run_once(argv):
    """Runs argv once; returns (seconds, peak resident MiB as this harness's child sees it,
    which includes the harness's own: see peak_mib, exit status)."""
    start = time.perf_counter()
    child = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    return seconds, usage.ru_maxrss / 1024.0, child.returncode


def peak_mib(argv):
    """Runs argv once under GNU time; returns its peak resident set in MiB."""
    with tempfile.NamedTemporaryFile("r") as report:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + argv,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        return int(report.read().split()[-1]) / 1024.0


def peaks(argv, runs, before_run=None):
    """The median and the largest peak of `runs` runs of argv."""
    found = []
    for _ in range(runs):
        if before_run:
            before_run()
        found.append(peak_mib(argv))
    return statistics.median(found), max(found)


def shape_rows(check, shapes, rounds):
    """--explain and --json against the default report on each installation of `shapes`
    ([(name, folder)]): paired rounds, and each mode's peak measured on its own."""
    print()
    print(f"The file-by-file details on shapes that strain them ({rounds} paired rounds each; "
          f"peak: the largest of 3 runs under /usr/bin/time):")
    print(f"{'':22} {'default s':>9} {'peak MiB':>9} {'--explain':>10} {'peak MiB':>9} "
          f"{'--json':>10} {'peak MiB':>9}")
    met = True
    for shape, folder in shapes:
        modes = [("default", [check, folder]), ("--explain", [check, "--explain", folder]),
                 ("--json", [check, "--json", folder])]
        for _, argv in modes:
            run_once(argv)  # warms the cache
        runs = time_rounds([(name, argv, 1) for name, argv in modes], rounds, {})
        top = {name: peaks(argv, 3)[1] for name, argv in modes}
        default = statistics.median(seconds for seconds, _, _ in runs["default"])
        cells = [f"{default:>9.3f} {top['default']:>9.1f}"]
        for name in "--explain", "--json":
            ratio = paired_ratio(runs, name, "default")
            cells.append(f"{ratio:>9.2f}x {top[name]:>9.1f}")
            # --json's document itself is not held, so its peak has the same bound.
            met = met and ratio <= MAX_SHAPE_RATIO_TO_DEFAULT_REPORT and (
                top[name] - top["default"] <= MAX_DETAILS_PEAK_MIB)
        print(f"{shape:22} {' '.join(cells)}")
    print(f"shapes: --explain and --json within {MAX_SHAPE_RATIO_TO_DEFAULT_REPORT}x the default "
          f"report and {MAX_DETAILS_PEAK_MIB:.0f} MiB above its peak: "
          f"{'met' if met else 'MISSED'}")
    return met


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


def evict_caches(folders, whole_system=True):
    """Empties the caches before a cold run: all of the system's as root (unless told not to),
    else the pages of every file under `folders` (folder metadata stays cached then)."""
    os.sync()
    if whole_system and os.geteuid() == 0:
        with open("/proc/sys/vm/drop_caches", "w") as control:
            control.write("3\n")
        return
    for folder in folders:
        for root, _, files in os.walk(folder):
            for name in files:
                with contextlib.suppress(OSError):
                    descriptor = os.open(os.path.join(root, name), os.O_RDONLY | os.O_NONBLOCK)
                    try:
                        os.posix_fadvise(descriptor, 0, 0, os.POSIX_FADV_DONTNEED)
                    finally:
                        os.close(descriptor)


def time_rounds(programs, rounds, limited, before_run=None, settle=None, prepare=None):
    """programs: list of (name, argv, expected status). limited: {name: rounds} for programs
    that take part in the first rounds only. before_run, when given, is called before every
    timed run; prepare: {name: callable} called before each run of that program. settle:
    {name: argv} run once, untimed, after each run of that program. The
    rounds keep the programs' order, so the program after a long foreign check would always
    be the one to run first after it, up to 40 % slower whatever it is (measured after the
    zipfile check). Returns {name: [(seconds, MiB, round)]}."""
    runs = {name: [] for name, _, _ in programs}
    settle = settle or {}
    prepare = prepare or {}
    for round_index in range(rounds):
        shift = round_index % len(programs)
        for name, argv, expected in programs[shift:] + programs[:shift]:
            if round_index >= limited.get(name, rounds):
                continue
            if before_run:
                before_run()
            if name in prepare:
                prepare[name]()
            seconds, mib, status = run_once(argv)
            if status != expected:
                sys.exit(f"{name} exited with {status} (expected {expected}): {' '.join(argv)}")
            runs[name].append((seconds, mib, round_index))
            if name in settle:
                run_once(settle[name])
        print(f"  round {round_index + 1}/{rounds} done", file=sys.stderr)
    return runs


def paired_ratios(runs, name, base):
    base_by_round = {round_index: seconds for seconds, _, round_index in runs[base]}
    return [seconds / base_by_round[round_index] for seconds, _, round_index in runs[name]]


def paired_ratio(runs, name, base):
    return statistics.median(paired_ratios(runs, name, base))


def spread(runs, name, base):
    ratios = paired_ratios(runs, name, base)
    return f"{min(ratios):.2f}-{max(ratios):.2f}"


def load_text():
    return "load average " + " ".join(f"{load:.2f}" for load in os.getloadavg())


@contextlib.contextmanager
def slow_mount(slow_fs, install, latency_ms):
    """Mounts `install` through slow-fs with `latency_ms` per read; yields the mount point."""
    mount_point = tempfile.mkdtemp(prefix="tarnwick-slow-")
    server = subprocess.Popen([slow_fs, os.path.abspath(install), str(latency_ms), mount_point,
                               "-f"], stdin=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 10
        while not os.path.ismount(mount_point):
            if server.poll() is not None or time.monotonic() > deadline:
                sys.exit(f"slow-fs could not mount {install} on {mount_point} "
                         "(is /dev/fuse there and fusermount3 installed?)")
            time.sleep(0.05)
        yield mount_point
    finally:
        subprocess.run(["fusermount3", "-u", mount_point], check=False)
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
        os.rmdir(mount_point)


def phase_split(check, install, folders_to_evict):
    """One cold run of tarnwick-check with the time each report line arrived: how long the
    stock archives (the scanning lines) and each scanned folder took. Also times listing the
    four folders alone, cold. Returns a list of (what, seconds)."""
    evict_caches(folders_to_evict)
    start = time.perf_counter()
    child = subprocess.Popen([check, install], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
    marks = []  # (seconds, line)
    for line in child.stdout:
        marks.append((time.perf_counter() - start, line.decode("utf-8", "surrogateescape")))
    child.wait()
    total = time.perf_counter() - start
    # The reference set ends with the first empty line after the scanning lines.
    scanning = [i for i, (_, line) in enumerate(marks) if line.startswith(" . ")]
    reference_end = marks[scanning[-1] + 1][0] if scanning else 0.0
    split = [("stock archives (until the reference set is built)", reference_end)]
    previous = reference_end
    for folder in FOLDERS:
        prefix = os.path.join(install, folder) + os.sep
        times = [seconds for seconds, line in marks if line[7:].startswith(prefix)]
        if times:
            split.append((f"{folder} (to its last verdict)", times[-1] - previous))
            previous = times[-1]
    split.append(("the rest (summary, exit)", total - previous))
    split.append(("whole run", total))
    evict_caches(folders_to_evict)
    start = time.perf_counter()
    for folder in FOLDERS:
        with contextlib.suppress(OSError), os.scandir(os.path.join(install, folder)) as entries:
            for entry in entries:
                entry.is_dir()
    split.append(("listing the four folders alone (readdir and types)",
                  time.perf_counter() - start))
    return split


def cold_main(args, check, io_floor):
    parallel_floor = os.path.join(args.build, "bench", "parallel-io-floor")
    slow_fs = os.path.join(args.build, "bench", "slow-fs")
    with contextlib.ExitStack() as stack:
        install = args.install
        evicted = [install]
        where = "this machine's disk"
        if args.latency is not None:
            install = stack.enter_context(slow_mount(slow_fs, args.install, args.latency))
            evicted.append(install)
            where = f"slow-fs, {args.latency} ms a read"
        count, total, largest = describe(args.install)
        print(f"Installation {args.install} on {where}: {count} archives, "
              f"{total / 1e6:.1f} MB of central directories; caches emptied "
              f"{'by drop_caches' if os.geteuid() == 0 and not args.files_only else 'file by file (fadvise)'}")
        print(f"Before: {load_text()}")
        programs = [("parallel I/O floor", [parallel_floor, install], 0),
                    ("sequential I/O floor", [io_floor, install], 0),
                    ("tarnwick-check", [check, install], 1),
                    ("zipfile (Python)",
                     [sys.executable, os.path.join(HERE, "zipfile_check.py"), install], 1)]
        if args.baseline:
            programs.append(("baseline check", [args.baseline, install], 1))
        limited = {"zipfile (Python)": args.zipfile_rounds}
        print(f"Timing {args.rounds} cold rounds (zipfile: {min(args.zipfile_rounds, args.rounds)})"
              "...", file=sys.stderr)
        settle = {"zipfile (Python)": [parallel_floor, install]}
        runs = time_rounds(programs, args.rounds, limited,
                           lambda: evict_caches(evicted, not args.files_only), settle)
        print(f"After: {load_text()}")
        print()
        print(f"{'':22} {'rounds':>6} {'median s':>9} {'x parallel floor':>17} {'spread':>10}")
        for name, _, _ in programs:
            times = [seconds for seconds, _, _ in runs[name]]
            if times:
                print(f"{name:22} {len(times):>6} {statistics.median(times):>9.3f} "
                      f"{paired_ratio(runs, name, 'parallel I/O floor'):>17.2f} "
                      f"{spread(runs, name, 'parallel I/O floor'):>10}")
        ratio = paired_ratio(runs, "tarnwick-check", "parallel I/O floor")
        print()
        if args.baseline:
            print(f"tarnwick-check / baseline check, cold: "
                  f"{paired_ratio(runs, 'tarnwick-check', 'baseline check'):.2f} "
                  f"({spread(runs, 'tarnwick-check', 'baseline check')})")
        print(f"tarnwick-check / parallel I/O floor, cold: {ratio:.2f} (target <= "
              f"{MAX_COLD_RATIO_TO_PARALLEL_FLOOR}): "
              f"{'met' if ratio <= MAX_COLD_RATIO_TO_PARALLEL_FLOOR else 'MISSED'}")
        if args.phases:
            print()
            print("Where a cold tarnwick-check spends its time (one run):")
            for what, seconds in phase_split(check, install, evicted):
                print(f"  {what:52} {seconds:7.3f} s")
    return 0 if ratio <= MAX_COLD_RATIO_TO_PARALLEL_FLOOR else 1


# --locate: the most places one search looks at, and the largest registry file it reads.
LOCATE_PREFIXES = 300
LOCATE_LARGE_MIB = 64
FRESH_REGISTRY_MIB = 1.6  # a fresh prefix's system.reg (Wine 8.0)


def write_registry(path, header_root, size_mib, head_key, bulk_key, tail_key):
    """Writes a registry file of about `size_mib` MiB (never more) in Wine's own layout and
    order: one key `head_key`, class keys with string, dword and multi-line hex values under
    `bulk_key`, then one key `tail_key`. The installer's keys are not there, so a search must make sure of that in
    every prefix. Written piece by piece: the harness stays small beside the programs it
    measures."""
    entry = ("[{key}\\\\{{{i:08X}-1234-5678-9ABC-{i:012X}}}\\\\InprocServer32] 1797312706\n"
             "#time=1d9a5b0c3e4f123\n"
             "@=\"C:\\\\windows\\\\system32\\\\component{i}.dll\"\n"
             "\"ThreadingModel\"=\"Both\"\n\"Flags\"=dword:00000001\n"
             "\"Data\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\n"
             "  16,17,18,19,1a,1b,1c,1d,1e,1f\n\n")
    tail = f"[{tail_key}] 1797312706\n\"Value\"=\"last\"\n"
    with open(path, "w") as out:
        out.write(f"WINE REGISTRY Version 2\n;; All keys relative to {header_root}\n\n"
                  f"#arch=win64\n\n[{head_key}] 1797312706\n\"Value\"=\"first\"\n\n")
        budget = int(size_mib * (1 << 20)) - out.tell() - len(tail)
        i = 0
        while True:
            text = entry.format(key=bulk_key, i=i)
            if len(text) > budget:
                break
            out.write(text)
            budget -= len(text)
            i += 1
        out.write(tail)


def make_locate_home(home, size_mib, layout):
    """A home whose ~/.wine and ~/Games/* are LOCATE_PREFIXES Wine prefixes, none recording
    the game. The prefixes share one system.reg and one user.reg through hard links, so the
    home takes two files' room, not hundreds (and every file is in the system's cache: a cold
    search over as many distinct files would wait for the disk as well). `layout`: "before",
    the bulk sorting before the keys the search asks for, which must then be read through
    (the worst case), or "after", the bulk after them."""
    done = os.path.join(home, "done")
    if os.path.exists(done):
        return
    os.makedirs(os.path.join(home, "Games"), exist_ok=True)
    if layout == "before":
        machine, user = "Software\\\\Classes\\\\CLSID", "Software\\\\Classes\\\\CLSID"
        tail = "Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run"
    else:
        machine, user = "System\\\\CurrentControlSet\\\\Services", "Software\\\\Wine\\\\Fonts"
        tail = "System\\\\Select"
    shared = os.path.join(home, "shared")
    os.makedirs(shared, exist_ok=True)
    # The first keys of the files Wine writes.
    write_registry(os.path.join(shared, "system.reg"), "\\\\Machine", size_mib,
                   "Hardware\\\\Description\\\\System", machine, tail)
    write_registry(os.path.join(shared, "user.reg"), "\\\\User\\\\S-1-5-21-0-0-0-1000", size_mib,
                   "AppEvents\\\\Schemes", user, tail)
    folders = [os.path.join(home, ".wine")] + [
        os.path.join(home, "Games", f"game{i:03}") for i in range(LOCATE_PREFIXES - 1)]
    for folder in folders:
        os.makedirs(folder, exist_ok=True)
        for name in "system.reg", "user.reg":
            with contextlib.suppress(FileExistsError):
                os.link(os.path.join(shared, name), os.path.join(folder, name))
    open(done, "w").close()


def locate_rows(check, build, rounds):
    """Times `tarnwick-check --locate` over LOCATE_PREFIXES prefixes of fresh-sized and of
    large registries; prints the median, the ratio to the fresh-sized home and each child's
    peak memory."""
    homes = [("fresh-sized registries", FRESH_REGISTRY_MIB, "before"),
             (f"{LOCATE_LARGE_MIB} MiB, the bulk before the keys", LOCATE_LARGE_MIB, "before"),
             (f"{LOCATE_LARGE_MIB} MiB, the bulk after the keys", LOCATE_LARGE_MIB, "after")]
    print()
    print(f"--locate over {LOCATE_PREFIXES} Wine prefixes (nothing recorded, so every one is "
          "read; the files are hard links, all in the system's cache):")
    programs = []
    for what, size, layout in homes:
        home = os.path.abspath(os.path.join(build, f"locate-home-{size}-{layout}"))
        make_locate_home(home, size, layout)
        programs.append((what, ["env", "-u", "WINEPREFIX", f"HOME={home}", check, "--locate"], 1))
    for _, argv, _ in programs:
        run_once(argv)
    runs = time_rounds(programs, rounds, {})
    print(f"  {'':40} {'median s':>9} {'x fresh':>8} {'peak MiB':>9}")
    for what, _, _ in programs:
        times = [seconds for seconds, _, _ in runs[what]]
        argv = next(argv for name, argv, _ in programs if name == what)
        _, peak = peaks(argv, 3)
        print(f"  {what:40} {statistics.median(times):>9.3f} "
              f"{paired_ratio(runs, what, homes[0][0]):>8.1f} {peak:>9.1f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", required=True,
                        help="Release build folder holding tarnwick-check and the floors")
    parser.add_argument("--install", required=True, help="the installation timed")
    parser.add_argument("--scale", default="1", help="the scale it was generated at (shown)")
    parser.add_argument("--memory-install", action="append", default=[], metavar="SCALE=DIR",
                        help="a further installation whose peak memory is shown (repeatable)")
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--shape-install", action="append", default=[], metavar="SHAPE=DIR",
                        help="an installation of one shape timed with the details (repeatable)")
    parser.add_argument("--shape-rounds", type=int, default=5,
                        help="rounds for each shape (0: shapes left out)")
    parser.add_argument("--zipinfo-rounds", type=int, default=3,
                        help="rounds the slow zipinfo check takes part in (0: left out)")
    parser.add_argument("--memory-runs", type=int, default=5)
    parser.add_argument("--cold", action="store_true",
                        help="empty the caches before every timed run (see above)")
    parser.add_argument("--latency", type=int, metavar="MS",
                        help="with --cold: read the installation through slow-fs, MS ms a read")
    parser.add_argument("--zipfile-rounds", type=int, default=3,
                        help="with --cold: rounds the zipfile check takes part in (0: left out)")
    parser.add_argument("--phases", action="store_true",
                        help="with --cold: also show where one cold check spends its time")
    parser.add_argument("--locate-only", action="store_true",
                        help="only the --locate rows (their homes are written once, ~250 MB)")
    parser.add_argument("--files-only", action="store_true",
                        help="with --cold: evict the installation's files only, even as root "
                             "(on a shared machine)")
    parser.add_argument("--baseline", metavar="CHECK",
                        help="another build of tarnwick-check, timed in the same rounds")
    parser.add_argument("--after-reader-rounds", type=int, default=None,
                        help="rounds the check after the zipfile reader takes part in "
                             "(default: all; 0: left out)")
    args = parser.parse_args()
    sys.stdout.reconfigure(line_buffering=True)  # keeps the report in step with the progress

    check = os.path.join(args.build, "src", "cli", "tarnwick-check")
    io_floor = os.path.join(args.build, "bench", "io-floor")
    if args.latency is not None and not args.cold:
        parser.error("--latency needs --cold")
    if args.cold:
        return cold_main(args, check, io_floor)
    if args.locate_only:
        locate_rows(check, args.build, args.rounds)
        return 0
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
    print(f"Installation {install} (scale {args.scale}): {count} archives, "
          f"{total / 1e6:.1f} MB of central directories, the largest {largest / 1e6:.1f} MB")
    compare_verdicts(checks)
    for argv in (io_floor, install), (parse_floor, install):
        run_once(list(argv))

    # Every check finds something in the generated installation: exit status 1.
    programs = [("parse floor", [parse_floor, install], 1), ("I/O floor", [io_floor, install], 0)]
    programs += [(name, argv, 1) for name, argv in checks]
    # The same check with the reasons behind each verdict: every add-on's directory is read
    # to its end.
    programs += [("check --explain", [check, "--explain", install], 1),
                 ("check --json", [check, "--json", install], 1)]
    if args.baseline:
        programs.append(("baseline check", [args.baseline, install], 1))
    zipfile_argv = [sys.executable, os.path.join(HERE, "zipfile_check.py"), install]

    def read_by_another():
        evict_caches([install], whole_system=False)
        subprocess.run(zipfile_argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)

    after_reader = ["check after zipfile"]
    programs.append(("check after zipfile", [check, install], 1))
    if args.baseline:
        after_reader.append("baseline after zipfile")
        programs.append(("baseline after zipfile", [args.baseline, install], 1))
    prepare = {name: read_by_another for name in after_reader}
    limited = {"zipinfo (shell)": args.zipinfo_rounds}
    if args.after_reader_rounds is not None:
        limited.update({name: args.after_reader_rounds for name in after_reader})
    print(f"Timing {args.rounds} rounds (zipinfo: {min(args.zipinfo_rounds, args.rounds)})...",
          file=sys.stderr)
    settle = {name: [parse_floor, install]
              for name in ["zipfile (Python)", "zipinfo (shell)"] + after_reader}
    runs = time_rounds(programs, args.rounds, limited, settle=settle, prepare=prepare)
    runs = {name: found for name, found in runs.items() if found}
    programs = [program for program in programs if program[0] in runs]

    print(f"Peak memory: {args.memory_runs} runs each under /usr/bin/time...", file=sys.stderr)
    memory = {}
    for name, argv, _ in programs:
        runs_here = 1 if name in ("zipfile (Python)", "zipinfo (shell)") else args.memory_runs
        memory[name] = peaks(argv, runs_here, prepare.get(name))

    print()
    print(f"{'':22} {'rounds':>6} {'median s':>9} {'x parse floor':>14} {'spread':>10} "
          f"{'peak MiB':>9} {'max':>6}")
    for name, _, _ in programs:
        times = [seconds for seconds, _, _ in runs[name]]
        print(f"{name:22} {len(times):>6} {statistics.median(times):>9.3f} "
              f"{paired_ratio(runs, name, 'parse floor'):>14.2f} "
              f"{spread(runs, name, 'parse floor'):>10} "
              f"{memory[name][0]:>9.1f} {memory[name][1]:>6.1f}")

    ratio = paired_ratio(runs, "tarnwick-check", "parse floor")
    speedup = paired_ratio(runs, "zipfile (Python)", "tarnwick-check")
    peak = memory["tarnwick-check"][1]
    print()
    if args.baseline:
        print(f"tarnwick-check / baseline check: "
              f"{paired_ratio(runs, 'tarnwick-check', 'baseline check'):.2f} "
              f"({spread(runs, 'tarnwick-check', 'baseline check')})")
        if "baseline after zipfile" in runs:
            print(f"check after zipfile / baseline after zipfile: "
                  f"{paired_ratio(runs, 'check after zipfile', 'baseline after zipfile'):.2f} "
                  f"({spread(runs, 'check after zipfile', 'baseline after zipfile')})")
    print(f"tarnwick-check / parse floor: {ratio:.2f} (target <= {MAX_RATIO_TO_PARSE_FLOOR}): "
          f"{'met' if ratio <= MAX_RATIO_TO_PARSE_FLOOR else 'MISSED'}")
    print(f"zipfile check / tarnwick-check: {speedup:.1f} (target >= {MIN_SPEEDUP_OVER_ZIPFILE}): "
          f"{'met' if speedup >= MIN_SPEEDUP_OVER_ZIPFILE else 'MISSED'}")
    for mode in "check --explain", "check --json":
        extra = paired_ratio(runs, mode, "tarnwick-check")
        print(f"{mode} / tarnwick-check: {extra:.2f} (target <= {MAX_RATIO_TO_DEFAULT_REPORT}): "
              f"{'met' if extra <= MAX_RATIO_TO_DEFAULT_REPORT else 'MISSED'}")
        details_peak = memory[mode][1]
        print(f"{mode} peak memory: {details_peak:.1f} MiB (target <= {MAX_DETAILS_PEAK_MIB}): "
              f"{'met' if details_peak <= MAX_DETAILS_PEAK_MIB else 'MISSED'}")
    locate_rows(check, args.build, args.rounds)
    if "zipinfo (shell)" in runs:
        print(f"zipinfo check / tarnwick-check: "
              f"{paired_ratio(runs, 'zipinfo (shell)', 'tarnwick-check'):.1f}")
    print(f"tarnwick-check peak memory at scale {args.scale}: {peak:.1f} MiB "
          f"(target < {MAX_PEAK_MIB}): "
          f"{'met' if peak < MAX_PEAK_MIB else 'MISSED'}")

    if args.memory_install:
        print()
        print(f"tarnwick-check peak memory by scale ({args.memory_runs} runs each):")
        for item in args.memory_install + [f"{args.scale}={install}"]:
            scale, _, folder = item.partition("=")
            count, _, largest = describe(folder)
            median, most = peaks([check, folder], args.memory_runs)
            print(f"  scale {scale:>4}: {count:>5} archives, largest directory "
                  f"{largest / 1e6:.1f} MB: median {median:.1f} MiB, max {most:.1f} MiB")
    if args.shape_install and args.shape_rounds > 0:
        shape_rows(check, [item.partition("=")[::2] for item in args.shape_install],
                   args.shape_rounds)
    return 0 if (ratio <= MAX_RATIO_TO_PARSE_FLOOR and speedup >= MIN_SPEEDUP_OVER_ZIPFILE
                 and peak < MAX_PEAK_MIB) else 1


if __name__ == "__main__":
    sys.exit(main())
