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


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def tree_pss(pid):
    """(total PSS in KiB, number of processes) of the process and its descendants."""
    pids = harness.process_tree(pid)
    return sum(pss_kib(p) for p in pids), len(pids)


def pss_over_time(pid, settle=5.0, span=10.0):
    """(median, largest) of the tree's PSS in KiB, and its process count, over `span` seconds
    after `settle`: a page that animates allocates all the time and its collector gives back in
    steps, so one look says little."""
    idle_wait(settle)
    looks = []
    deadline = time.monotonic() + span
    while time.monotonic() < deadline:
        looks.append(tree_pss(pid))
        idle_wait(0.5)
    sizes = [kib for kib, _ in looks]
    return statistics.median(sizes), max(sizes), looks[-1][1]


def memory(programs):
    """PSS of each program's tree after a normal start (main window shown, both pages loaded)."""
    figures = {}
    for label, program in programs.items():
        with BenchDesktop(tz="UTC") as desktop:
            proc = desktop.start((), name=label, binary=program)
            figures[label] = pss_over_time(proc.pid)
            if not proc.running():
                raise RuntimeError(f"{label} ended early: {proc.stderr()}")
    return figures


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
    desktops, procs = {}, {}
    try:
        for label, program in programs.items():
            desktops[label] = BenchDesktop(tz="UTC").__enter__()
            procs[label] = desktops[label].start(["--background"], name=label, binary=program)
        idle_wait(10)  # start-up done, both pages loaded, the first reminder passes behind it
        trees = {label: set(harness.process_tree(p.pid)) for label, p in procs.items()}
        before = {label: cpu_ticks(pids) for label, pids in trees.items()}
        begun = time.monotonic()
        idle_wait(seconds)
        elapsed = time.monotonic() - begun
        hz = os.sysconf("SC_CLK_TCK")
        figures = {}
        for label, p in procs.items():
            pids = trees[label] | set(harness.process_tree(p.pid))
            figures[label] = 100.0 * (cpu_ticks(pids) - before[label]) / hz / elapsed
        return figures
    finally:
        for desktop in desktops.values():
            desktop.close()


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
    (hydrel_pss, hydrel_peak, hydrel_n), (bare_pss, bare_peak, bare_n) = pss["Hydrel"], pss["bare"]
    rows = [
        ("", "Hydrel", "bare", "ratio", "aim"),
        ("start to first snapshot, median", f"{hydrel_start * 1000:.0f} ms", f"{bare_start * 1000:.0f} ms",
         f"{hydrel_start / bare_start:.2f}", f"ratio <= {AIM_START}"),
        ("  fastest, slowest", " / ".join(f"{f(starts['Hydrel']) * 1000:.0f}" for f in (min, max)),
         " / ".join(f"{f(starts['bare']) * 1000:.0f}" for f in (min, max)), "", ""),
        ("memory (PSS), both pages loaded, median", f"{hydrel_pss / 1024:.1f} MB", f"{bare_pss / 1024:.1f} MB",
         f"{hydrel_pss / bare_pss:.2f}", f"ratio <= {AIM_MEMORY}"),
        ("  largest", f"{hydrel_peak / 1024:.1f} MB", f"{bare_peak / 1024:.1f} MB", "", ""),
        ("  processes", str(hydrel_n), str(bare_n), "", ""),
        (f"idle CPU over {options.idle:.0f} s in the background", f"{cpu['Hydrel']:.3f} %", f"{cpu['bare']:.3f} %",
         "", f"Hydrel < {AIM_IDLE_PERCENT} % of one core"),
    ]
    for label, hydrel, bare, ratio, aim in rows:
        print(f"{label:42}{hydrel:>12}{bare:>12}{ratio:>8}   {aim}")

if __name__ == "__main__":
    main()
