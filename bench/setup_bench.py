#!/usr/bin/python3
"""The installer's figures, beside the application's (bench/startup_memory_idle.py):

  start      time from exec to the wizard page's first command (its `initial` call, seen as the
             open of the state file, which the test makes a pipe)
  install    one `apply` that installs into a private home, through WebKitWebDriver
  uninstall  one `apply` that removes that installation again (the installed Uninstall run in
             place with --maintenance, so no copy is made)
  footprint  what the install puts into the install folder: Hydrel, Uninstall and the icon
  size       of hydrel_setup, of the debug file kept beside it, and of the application image it carries

Each run has a private desktop (Xvfb, session bus, private home folders). Prints its figures;
asserts nothing.

  bench/setup_bench.py [--build build/default] [--runs 5]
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
import webdriver  # noqa: E402

INVOKE = """
const done = arguments[arguments.length - 1];
window.__SHELL__.invoke(arguments[0], arguments[1]).then((v) => done(["ok", v]), (e) => done(["error", String(e)]));
"""
OPTIONS = {"startup": True, "shortcut": True, "delay": 30, "goal": 8, "language": "en", "erase": True}


def start_to_first_command(setup):
    with harness.Desktop() as desktop:
        desktop.state_path.parent.mkdir(parents=True)
        os.mkfifo(desktop.state_path)
        started = time.monotonic()
        proc = desktop.start(binary=setup, name="setup")
        # Opening the pipe for writing waits until the page's initial call opens it for reading.
        with open(desktop.state_path, "w") as pipe:
            reached = time.monotonic()
            pipe.write("{}")
        proc.stop()
        return reached - started


def apply_times(setup):
    with harness.Desktop() as desktop:
        driver = webdriver.Driver(desktop)
        installer = driver.session(setup)
        installer.wait_for("return !!window.__SHELL__ && document.readyState === 'complete';", 30, "the page")
        t = time.monotonic()
        assert installer.execute_async(INVOKE, "apply", {"options": OPTIONS}) == ["ok", None]
        install = time.monotonic() - t
        installer.close()
        folder = desktop.data_home / "Programs" / "Hydrel"
        footprint = {path.name: path.stat().st_size for path in folder.iterdir()}
        uninstaller = driver.session(str(folder / "Uninstall"), ["--maintenance"])
        uninstaller.wait_for("return !!window.__SHELL__ && document.readyState === 'complete';", 30, "the page")
        t = time.monotonic()
        answer = uninstaller.execute_async(INVOKE, "apply", {"options": OPTIONS})
        uninstall = time.monotonic() - t
        assert answer == ["ok", None], answer
        uninstaller.close()
        return install, uninstall, footprint


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/default")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    build = Path(args.build).resolve()
    setup = str(build / "setup" / "hydrel_setup")
    os.environ.setdefault("HYDREL_BINARY", str(build / "app" / "Hydrel"))

    starts = [start_to_first_command(setup) for _ in range(args.runs)]
    applies = [apply_times(setup) for _ in range(args.runs)]
    ms = lambda values: f"median {statistics.median(values) * 1000:7.1f} ms   largest {max(values) * 1000:7.1f} ms"
    mib = lambda path: f"{os.path.getsize(path) / 2**20:6.2f} MiB"
    print(f"installer start to its page's first command   {ms(starts)}   ({args.runs} runs)")
    print(f"apply: install                                {ms([a for a, _, _ in applies])}")
    print(f"apply: uninstall                              {ms([u for _, u, _ in applies])}")
    footprint = applies[-1][2]
    parts = ", ".join(f"{name} {size / 2**10:.0f} KiB" for name, size in sorted(footprint.items()))
    print(f"installed footprint                           {sum(footprint.values()) / 2**20:6.2f} MiB   ({parts})")
    print(f"size of hydrel_setup                          {mib(setup)}")
    print(f"size of its debug file, hydrel_setup.debug    {mib(setup + '.debug')}")
    print(f"size of the application image it carries      {mib(build / 'setup' / 'Hydrel.image')}")
    print(f"size of Hydrel as built                       {mib(build / 'app' / 'Hydrel')}")


if __name__ == "__main__":
    main()
