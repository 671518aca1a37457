"""A private desktop for one test of the real program.

Each Desktop has its own Xvfb display, its own session bus (no service activation, so nothing
starts behind the test's back), and private HOME, XDG_* and TMPDIR folders under one temporary
root, plus the registry hives pointed into it. Every process started through it, and every
process those leave behind, is ended when the Desktop closes.
"""

import ctypes
import json
import os
import shutil
import signal
import socket as sockets
import subprocess
import tempfile
import time
from pathlib import Path

from gi.repository import GLib
from Xlib import X
from Xlib import display as xdisplay

IDENTIFIER = "app.hydrel.desktop"
PR_SET_CHILD_SUBREAPER = 36
PR_SET_PDEATHSIG = 1

_libc = ctypes.CDLL(None, use_errno=True)

# Processes that a Desktop started and has not stopped yet (several desktops may be open).
_running = set()


def become_subreaper():
    """Orphans of our children are re-parented to us, so the final sweep can find them."""
    _libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def _die_with_us():
    """In a started child: end it when the test process dies (a killed test leaves nothing)."""
    _libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def hydrel_binary():
    path = os.environ.get("HYDREL_BINARY", "")
    if not path or not os.access(path, os.X_OK):
        raise RuntimeError(f"HYDREL_BINARY does not name a program: {path!r}")
    return path


def setup_binary():
    path = os.environ.get("HYDREL_SETUP_BINARY", "")
    if not path or not os.access(path, os.X_OK):
        raise RuntimeError(f"HYDREL_SETUP_BINARY does not name a program: {path!r}")
    return path


def pump():
    """Runs what is pending on the default GLib context (the D-Bus peers the test plays)."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_until(predicate, timeout, interval=0.02, what="condition"):
    """Polls `predicate` (pumping GLib between polls) until it gives a true value, which is
    returned; raises TimeoutError naming `what` after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        pump()
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimeoutError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def children_map():
    """pid -> parent pid of every process we can see."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as f:
                stat = f.read()
        except OSError:
            continue
        # The command name sits in parentheses and may itself hold blanks or parentheses.
        rest = stat[stat.rfind(b")") + 2:].split()
        parents[int(entry)] = int(rest[1])
    return parents


def process_tree(root_pid):
    """The pid and every descendant of it, parents first."""
    parents = children_map()
    tree, frontier = [], [root_pid]
    while frontier:
        pid = frontier.pop(0)
        if pid in parents or pid == root_pid:
            tree.append(pid)
        frontier.extend(child for child, parent in parents.items() if parent == pid)
    return tree


def _signal_all(pids, sig):
    for pid in pids:
        try:
            os.kill(pid, sig)
        except ProcessLookupError:
            pass


def _reap_zombies():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def _accepts(path):
    with sockets.socket(sockets.AF_UNIX, sockets.SOCK_STREAM) as s:
        try:
            s.connect(str(path))
            return True
        except OSError:
            return False


class Proc:
    """One started program: its own process group, its output kept in files."""

    def __init__(self, argv, env, log_dir, name, cwd=None, pass_fds=()):
        log_dir.mkdir(parents=True, exist_ok=True)
        self.name = name
        self.stdout_path = log_dir / f"{name}.out"
        self.stderr_path = log_dir / f"{name}.err"
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.started = time.monotonic()
            self.popen = subprocess.Popen(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out,
                                          stderr=err, start_new_session=True, pass_fds=pass_fds,
                                          preexec_fn=_die_with_us)
        self.pid = self.popen.pid
        _running.add(self.pid)

    def running(self):
        return self.popen.poll() is None

    def wait(self, timeout):
        """The exit code, or raises subprocess.TimeoutExpired."""
        return self.popen.wait(timeout)

    def stderr(self):
        return self.stderr_path.read_text(errors="replace")

    def stop(self):
        """Ends the process, everything in its process group and its descendants."""
        tree = process_tree(self.pid) if self.running() else []
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(self.pid, sig)
            except ProcessLookupError:
                pass
            _signal_all(tree, sig)
            try:
                self.popen.wait(3)
            except subprocess.TimeoutExpired:
                pass
        _running.discard(self.pid)


class Desktop:
    """Use as a context manager; `env` is what a program on this desktop sees."""

    def __init__(self, width=1280, height=800, tz="UTC"):
        self.width, self.height, self.tz = width, height, tz
        self._procs = []
        self._x = None

    # ---- set-up and tear-down

    def __enter__(self):
        become_subreaper()
        self.root = Path(tempfile.mkdtemp(prefix="hydrel-it-"))
        try:
            self._make_folders()
            self._start_display()
            self._start_bus()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self._x is not None:
            try:
                self._x.close()
            except Exception:  # the display is gone already
                pass
            self._x = None
        for proc in reversed(self._procs):
            proc.stop()
        self._procs.clear()
        # Whatever our children left behind was re-parented to us: end it as well, but leave
        # what another open desktop runs.
        leftovers = [pid for pid, parent in children_map().items() if parent == os.getpid() and pid not in _running]
        for sig in (signal.SIGTERM, signal.SIGKILL):
            pids = [p for root in leftovers for p in process_tree(root)]
            _signal_all(pids, sig)
            time.sleep(0.1)
        _reap_zombies()
        hklm = getattr(self, "hklm", None)
        if hklm is not None and hklm.exists():
            os.chmod(hklm, 0o755)
        shutil.rmtree(self.root, ignore_errors=True)

    def _make_folders(self):
        r = self.root
        self.home = r  # the XDG folders lie inside the home, as on a user's machine
        self.data_home = r / "data"
        self.config_home = r / "config"
        self.cache_home = r / "cache"
        self.state_home = r / "state"
        self.runtime_dir = r / "runtime"
        self.tmp = r / "tmp"
        self.hkcu = r / "registry-hkcu"
        self.hklm = r / "registry-hklm"
        self.logs = r / "logs"
        for folder in (self.data_home, self.config_home, self.cache_home, self.state_home, self.tmp,
                       self.hklm, self.logs):
            folder.mkdir(mode=0o755)
        self.runtime_dir.mkdir(mode=0o700)
        os.chmod(self.runtime_dir, 0o700)
        # The local-machine hive refuses an ordinary program, as Windows does unelevated.
        os.chmod(self.hklm, 0o555)

    def _start_display(self):
        read_fd, write_fd = os.pipe()
        try:
            self._procs.append(Proc(["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                                     f"{self.width}x{self.height}x24", "-nolisten", "tcp", "-noreset"],
                                    self._base_env(), self.logs, "xvfb", cwd=self.root, pass_fds=(write_fd,)))
        finally:
            os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start: " + self._procs[-1].stderr())
        self.display = ":" + number

    def _start_bus(self):
        config = self.root / "bus.conf"
        socket = self.root / "bus"
        config.write_text(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type>"
            f"<listen>unix:path={socket}</listen><auth>EXTERNAL</auth>"
            "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
        proc = Proc(["dbus-daemon", "--nofork", f"--config-file={config}"], self._base_env(), self.logs, "dbus",
                    cwd=self.root)
        self._procs.append(proc)
        # The socket file appears before the daemon accepts on it.
        wait_until(lambda: _accepts(socket) or not proc.running(), 10, what="the session bus")
        if not proc.running():
            raise RuntimeError("dbus-daemon did not start: " + proc.stderr())
        self.bus_address = f"unix:path={socket}"

    def _base_env(self):
        keep = {k: os.environ[k] for k in ("PATH", "LANG", "LC_ALL") if k in os.environ}
        keep.setdefault("LANG", "C.UTF-8")
        return keep

    def _start(self, argv, env, name):
        proc = Proc(argv, env, self.logs, name, cwd=self.home)
        self._procs.append(proc)
        return proc

    # ---- what programs see

    @property
    def env(self):
        env = self._base_env()
        env.update({
            "HOME": str(self.home),
            "XDG_DATA_HOME": str(self.data_home),
            "XDG_CONFIG_HOME": str(self.config_home),
            "XDG_CACHE_HOME": str(self.cache_home),
            "XDG_STATE_HOME": str(self.state_home),
            "XDG_RUNTIME_DIR": str(self.runtime_dir),
            "TMPDIR": str(self.tmp),
            "HYDREL_REGISTRY_HKCU_DIR": str(self.hkcu),
            "HYDREL_REGISTRY_HKLM_DIR": str(self.hklm),
            "DISPLAY": self.display,
            "DBUS_SESSION_BUS_ADDRESS": self.bus_address,
            "GDK_BACKEND": "x11",
            "NO_AT_BRIDGE": "1",
            "TZ": self.tz,
        })
        return env

    def start(self, args=(), name="hydrel", binary=None):
        """Starts the program (Hydrel unless `binary` is given) with `args` on this desktop."""
        return self._start([binary or hydrel_binary(), *args], self.env, name)

    def start_program(self, argv, name, extra_env=None):
        """Starts `argv` on this desktop; a variable given as None in `extra_env` is unset."""
        env = self.env
        for key, value in (extra_env or {}).items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        return self._start(list(argv), env, name)

    # ---- the state file

    @property
    def state_path(self):
        return self.data_home / IDENTIFIER / "hydrel.json"

    def write_state(self, data):
        self.state_path.parent.mkdir(parents=True, exist_ok=True)
        self.state_path.write_text(json.dumps(data, indent=2))

    def read_state(self):
        """The state file as JSON, or None while it is missing or not (yet) readable."""
        try:
            return json.loads(self.state_path.read_text())
        except (OSError, ValueError):
            return None

    # ---- the X display

    @property
    def x(self):
        if self._x is None:
            self._x = xdisplay.Display(self.display)
        return self._x

    def top_levels(self):
        """(title, mapped, x, y, width, height) of every top-level window."""
        x = self.x
        net_wm_name = x.intern_atom("_NET_WM_NAME")
        utf8 = x.intern_atom("UTF8_STRING")
        windows = []
        for window in x.screen().root.query_tree().children:
            try:
                prop = window.get_full_property(net_wm_name, utf8)
                title = prop.value.decode() if prop else (window.get_wm_name() or "")
                if isinstance(title, bytes):
                    title = title.decode(errors="replace")
                mapped = window.get_attributes().map_state == X.IsViewable
                geometry = window.get_geometry()
            except Exception:  # the window went away while we looked
                continue
            windows.append((title, mapped, geometry.x, geometry.y, geometry.width, geometry.height))
        return windows

    def window_shape(self, title, input_shape=True):
        """The input (or drawn) shape of the mapped top-level window titled `title`, as
        (x, y, width, height) rectangles; one rectangle over the whole window when it has none."""
        from Xlib.ext import shape
        net_wm_name = self.x.intern_atom("_NET_WM_NAME")
        utf8 = self.x.intern_atom("UTF8_STRING")
        for window in self.x.screen().root.query_tree().children:
            prop = window.get_full_property(net_wm_name, utf8)
            if prop and prop.value.decode() == title and window.get_attributes().map_state == X.IsViewable:
                kind = shape.SK.Input if input_shape else shape.SK.Bounding
                return [(r.x, r.y, r.width, r.height) for r in window.shape_get_rectangles(kind).rectangles]
        return None

    def mapped_window(self, title):
        """The geometry (x, y, width, height) of the mapped top-level window titled `title`, or None."""
        for name, mapped, *geometry in self.top_levels():
            if name == title and mapped:
                return tuple(geometry)
        return None
