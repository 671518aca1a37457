#!/usr/bin/python3
"""Hydrel beside a bare WebKitGTK program with two web views, measured in the same run:

  start   time from exec to the main page's first snapshot (the count on the page), seen
          through WebKitWebDriver; the exec time is stamped by a shell right before it execs
          the program, so the driver's own start-up is not counted
  memory  proportional set size (PSS) of the whole process tree after a normal start (main
          window shown, both pages loaded): median and largest of 10 s of looks
  idle    CPU time of the whole process tree over a stretch of idle time in the background

Each program runs on a private desktop (Xvfb, session bus with a StatusNotifierWatcher, private
home folders). Prints its figures; asserts nothing.

  bench/startup_memory_idle.py [--build build/default] [--runs 5] [--idle 60]
"""

import argparse
import contextlib
import os
import statistics
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True  # the shared modules live in the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "integration"))

import harness  # noqa: E402
import sni  # noqa: E402
import webdriver  # noqa: E402

# The main page has its first snapshot when it shows today's count; the bare page shows its
# count from the start.
COUNT_SHOWN = "const e = document.querySelector('.big'); return !!e && /^\\d/.test(e.textContent.trim());"

AIM_START, AIM_MEMORY, AIM_IDLE_PERCENT = 1.2, 1.15, 0.1


class BenchDesktop(harness.Desktop):
    """A desktop with a tray host on its bus, as a user's desktop has."""

    def __enter__(self):
        super().__enter__()
        self.bus = sni.connect(self.bus_address)
        self.watcher = sni.Watcher(self.bus)
        return self

    def close(self):
        if getattr(self, "bus", None) is not None:
            self.bus.close()
            self.bus = None
        super().close()


@contextlib.contextmanager
def side_by_side(programs, args):
    """Starts every program with `args`, each on its own desktop; gives label -> Proc."""
    with contextlib.ExitStack() as stack:
        procs = {}
        for label, program in programs.items():
            desktop = stack.enter_context(BenchDesktop(tz="UTC"))
            procs[label] = desktop.start(args, name=label, binary=program)
        yield procs


def idle_wait(seconds):
    """Sleeps while serving the desktops' buses."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        harness.pump()
        time.sleep(0.05)


def start_time(program, runs):
    """Seconds from exec to the count on the main page, one figure per run."""
    figures = []
    for _ in range(runs):
        with BenchDesktop(tz="UTC") as desktop:
            stamp = desktop.tmp / "exec-stamp"
            driver = webdriver.Driver(desktop)
            session = driver.session("/bin/sh", ["-c", f'date +%s.%N > "{stamp}"; exec "$0"', program])
            session.wait_for(COUNT_SHOWN, 30, "the count on the main page")
            shown = time.time()
            figures.append(shown - float(stamp.read_text()))
            session.close()
    return figures


def memory_kib(pid):
    """(PSS, private) of one process in KiB, from its smaps_rollup."""
    pss = private = 0
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                key, _, rest = line.partition(":")
                if key == "Pss":
                    pss = int(rest.split()[0])
                elif key in ("Private_Clean", "Private_Dirty"):
                    private += int(rest.split()[0])
    except OSError:
        pass
    return pss, private


def tree_memory(pid):
    """(PSS, private) in KiB summed over the process and its descendants, and their number."""
    pids = harness.process_tree(pid)
    sizes = [memory_kib(p) for p in pids]
    return sum(s[0] for s in sizes), sum(s[1] for s in sizes), len(pids)


def memory(programs, settle=5.0, span=10.0):
    """Per program: median PSS, largest PSS, median private memory (KiB) and process count of
    its tree after a normal start (main window shown, both pages loaded).

    The programs run side by side and are looked at in turns over `span` seconds: PSS shares
    each library page among every process that maps it, so the figures move with whatever else
    runs on the machine, and only looks taken together compare. An animating page allocates
    all the time and its collector gives back in steps, so one look says little."""
    with side_by_side(programs, ()) as procs:
        idle_wait(settle)
        looks = {label: [] for label in programs}
        deadline = time.monotonic() + span
        while time.monotonic() < deadline:
            for label, proc in procs.items():
                looks[label].append(tree_memory(proc.pid))
            idle_wait(0.5)
        for label, proc in procs.items():
            if not proc.running():
                raise RuntimeError(f"{label} ended early: {proc.stderr()}")
    return {label: (statistics.median(l[0] for l in ls), max(l[0] for l in ls),
                    statistics.median(l[1] for l in ls), ls[-1][2])
            for label, ls in looks.items()}


def cpu_ticks(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat", "rb") as f:
                fields = f.read().rsplit(b")", 1)[1].split()
        except OSError:
            continue
        # utime, stime, and what reaped children used (fields 14 to 17 of stat).
        total += sum(int(v) for v in fields[11:15])
    return total


def idle_cpu(programs, seconds):
    """Per cent of one core that each tree uses over `seconds` in the background, side by side."""
    with side_by_side(programs, ["--background"]) as procs:
        idle_wait(10)  # start-up done, both pages loaded, the first reminder passes behind it
        trees = {label: set(harness.process_tree(p.pid)) for label, p in procs.items()}
        before = {label: cpu_ticks(pids) for label, pids in trees.items()}
        begun = time.monotonic()
        idle_wait(seconds)
        elapsed = time.monotonic() - begun
        after = {label: cpu_ticks(trees[label] | set(harness.process_tree(p.pid))) for label, p in procs.items()}
    hz = os.sysconf("SC_CLK_TCK")
    return {label: 100.0 * (after[label] - before[label]) / hz / elapsed for label in programs}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    root = Path(__file__).resolve().parent.parent
    parser.add_argument("--build", type=Path, default=root / "build" / "default")
    parser.add_argument("--runs", type=int, default=5, help="start-up runs per program")
    parser.add_argument("--idle", type=float, default=60.0, help="idle seconds")
    options = parser.parse_args()
    options.build = options.build.resolve()

    programs = {"Hydrel": str(options.build / "app" / "Hydrel"), "bare": str(options.build / "bench" / "bare_webkit")}
    for program in programs.values():
        if not os.access(program, os.X_OK):
            sys.exit(f"not built: {program}")

    starts = {label: start_time(program, options.runs) for label, program in programs.items()}
    pss = memory(programs)
    cpu = idle_cpu(programs, options.idle)

    hydrel_start, bare_start = (statistics.median(starts[k]) for k in ("Hydrel", "bare"))
    (hydrel_pss, hydrel_peak, hydrel_private, hydrel_n), (bare_pss, bare_peak, bare_private, bare_n) = (
        pss["Hydrel"], pss["bare"])
    rows = [
        ("", "Hydrel", "bare", "ratio", "aim"),
        ("start to first snapshot, median", f"{hydrel_start * 1000:.0f} ms", f"{bare_start * 1000:.0f} ms",
         f"{hydrel_start / bare_start:.2f}", f"ratio <= {AIM_START}"),
        ("  fastest, slowest", " / ".join(f"{f(starts['Hydrel']) * 1000:.0f}" for f in (min, max)),
         " / ".join(f"{f(starts['bare']) * 1000:.0f}" for f in (min, max)), "", ""),
        ("memory (PSS), both pages loaded, median", f"{hydrel_pss / 1024:.1f} MB", f"{bare_pss / 1024:.1f} MB",
         f"{hydrel_pss / bare_pss:.2f}", f"ratio <= {AIM_MEMORY}"),
        ("  largest", f"{hydrel_peak / 1024:.1f} MB", f"{bare_peak / 1024:.1f} MB", "", ""),
        ("  private memory (USS), median", f"{hydrel_private / 1024:.1f} MB", f"{bare_private / 1024:.1f} MB",
         f"{hydrel_private / bare_private:.2f}", ""),
        ("  processes", str(hydrel_n), str(bare_n), "", ""),
        (f"idle CPU over {options.idle:.0f} s in the background", f"{cpu['Hydrel']:.3f} %", f"{cpu['bare']:.3f} %",
         "", f"Hydrel < {AIM_IDLE_PERCENT} % of one core"),
    ]
    for label, hydrel, bare, ratio, aim in rows:
        print(f"{label:42}{hydrel:>12}{bare:>12}{ratio:>8}   {aim}")

if __name__ == "__main__":
    main()
