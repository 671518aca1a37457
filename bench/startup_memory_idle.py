#!/usr/bin/python3
"""Hydrel beside a bare WebKitGTK program with two web views, measured in the same run:

  start   time from exec to the main page's first snapshot (the count on the page), seen
          through WebKitWebDriver; the exec time is stamped by a shell right before it execs
          the program, so the driver's own start-up is not counted
  memory  proportional set size (PSS) and private memory (USS) of the whole process tree and of
          each process in it after a normal start (main window shown, both pages loaded):
          medians (and the largest tree PSS) of 10 s of looks
  idle    CPU time of the whole process tree over a stretch of idle time in the background, and
          its private memory at the end of that stretch (both windows hidden all along)

The bare program (bench/bare_webkit.cpp) has Hydrel's web settings: painted in software, its
second view related to the first, its pages from a custom scheme.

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

AIM_START, AIM_MEMORY, AIM_IDLE_PERCENT = 1.2, 1.3, 0.1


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


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def tree_memory(pid):
    """{process: (PSS, private)} in KiB for the process and each of its descendants, named
    "program" and by their command names (numbered when one occurs twice)."""
    sizes = {}
    for p in harness.process_tree(pid):
        name = "program" if p == pid else process_name(p)
        unique, n = name, 2
        while unique in sizes:
            unique, n = f"{name} {n}", n + 1
        sizes[unique] = memory_kib(p)
    return sizes


def memory(programs, settle=5.0, span=10.0):
    """Per program: {"tree": (median PSS, largest PSS, median private), process name: (median
    PSS, median private)} in KiB after a normal start (main window shown, both pages loaded).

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
    figures = {}
    for label, ls in looks.items():
        trees = [(sum(v[0] for v in look.values()), sum(v[1] for v in look.values())) for look in ls]
        figures[label] = {"tree": (statistics.median(t[0] for t in trees), max(t[0] for t in trees),
                                   statistics.median(t[1] for t in trees))}
        for name in ls[-1]:
            figures[label][name] = tuple(statistics.median(look.get(name, (0, 0))[i] for look in ls) for i in (0, 1))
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
    """Per program: (per cent of one core that its tree uses over `seconds` in the background,
    private memory of the tree in KiB at the end), side by side."""
    with side_by_side(programs, ["--background"]) as procs:
        idle_wait(10)  # start-up done, both pages loaded, the first reminder passes behind it
        trees = {label: set(harness.process_tree(p.pid)) for label, p in procs.items()}
        before = {label: cpu_ticks(pids) for label, pids in trees.items()}
        begun = time.monotonic()
        idle_wait(seconds)
        elapsed = time.monotonic() - begun
        after = {label: cpu_ticks(trees[label] | set(harness.process_tree(p.pid))) for label, p in procs.items()}
        private = {label: sum(v[1] for v in tree_memory(p.pid).values()) for label, p in procs.items()}
    hz = os.sysconf("SC_CLK_TCK")
    return {label: (100.0 * (after[label] - before[label]) / hz / elapsed, private[label]) for label in programs}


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
    sizes = memory(programs)
    idle = idle_cpu(programs, options.idle)
    cpu = {label: figures[0] for label, figures in idle.items()}
    hidden = {label: figures[1] for label, figures in idle.items()}

    hydrel_start, bare_start = (statistics.median(starts[k]) for k in ("Hydrel", "bare"))
    (hydrel_pss, hydrel_peak, hydrel_private), (bare_pss, bare_peak, bare_private) = (
        sizes["Hydrel"]["tree"], sizes["bare"]["tree"])
    mb = lambda kib: f"{kib / 1024:.1f} MB"  # noqa: E731
    names = [n for n in sizes["Hydrel"] if n != "tree"] + [n for n in sizes["bare"] if n not in sizes["Hydrel"]]
    per_process = []
    for name in names:
        h, b = sizes["Hydrel"].get(name), sizes["bare"].get(name)
        ratio = f"{h[1] / b[1]:.2f}" if h and b and b[1] else ""
        per_process.append((f"  {name}: USS / PSS", f"{mb(h[1])} / {mb(h[0])}" if h else "-",
                            f"{mb(b[1])} / {mb(b[0])}" if b else "-", ratio, ""))
    rows = [
        ("", "Hydrel", "bare", "ratio", "aim"),
        ("start to first snapshot, median", f"{hydrel_start * 1000:.0f} ms", f"{bare_start * 1000:.0f} ms",
         f"{hydrel_start / bare_start:.2f}", f"ratio <= {AIM_START}"),
        ("  fastest, slowest", " / ".join(f"{f(starts['Hydrel']) * 1000:.0f}" for f in (min, max)),
         " / ".join(f"{f(starts['bare']) * 1000:.0f}" for f in (min, max)), "", ""),
        ("private memory (USS) of the tree, median", mb(hydrel_private), mb(bare_private),
         f"{hydrel_private / bare_private:.2f}", f"ratio <= {AIM_MEMORY}"),
        ("memory (PSS) of the tree, median", mb(hydrel_pss), mb(bare_pss), f"{hydrel_pss / bare_pss:.2f}", ""),
        ("  largest PSS", mb(hydrel_peak), mb(bare_peak), "", ""),
        *per_process,
        ("  processes", str(len(sizes["Hydrel"]) - 1), str(len(sizes["bare"]) - 1), "", ""),
        (f"idle CPU over {options.idle:.0f} s in the background", f"{cpu['Hydrel']:.3f} %", f"{cpu['bare']:.3f} %",
         "", f"Hydrel < {AIM_IDLE_PERCENT} % of one core"),
        ("  then private memory (USS) of the tree", mb(hidden["Hydrel"]), mb(hidden["bare"]),
         f"{hidden['Hydrel'] / hidden['bare']:.2f}", ""),
    ]
    for label, hydrel, bare, ratio, aim in rows:
        print(f"{label:42}{hydrel:>22}{bare:>22}{ratio:>8}   {aim}")

if __name__ == "__main__":
    main()
