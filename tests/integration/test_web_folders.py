"""The web views' folders, made by the real programs in a home that has none of its base folders
yet, under a umask that would leave them open to the user's group or to everyone."""

import contextlib
import os
import stat
import time
import unittest

import harness
import webdriver
from cases import DesktopCase
from test_pages import COUNT, LOG_BUTTON
from test_setup import INVOKE, options

PAGE_READY = "return !!window.__SHELL__ && document.readyState === 'complete';"

# The folders each program makes itself, private to the user as the XDG base directory rules ask:
# the base folders and, for Hydrel, the web views' data and cache (the installer keeps none).
BASE_FOLDERS = (".local", ".local/share", ".cache")
PRIVATE_FOLDERS = {
    "Hydrel": BASE_FOLDERS + (".local/share/Hydrel", ".cache/Hydrel"),
    "hydrel_setup": BASE_FOLDERS,
}


@contextlib.contextmanager
def umask(mask):
    """Processes started meanwhile inherit `mask`."""
    old = os.umask(mask)
    try:
        yield
    finally:
        os.umask(old)


def tree(home):
    """relative path -> lstat of everything under `home`."""
    found = {}
    for root, dirs, files in os.walk(home):
        for name in dirs + files:
            path = os.path.join(root, name)
            found[os.path.relpath(path, home)] = os.lstat(path)
    return found


def settled(home, quiet=1.0, timeout=15):
    """The tree under `home` once nothing has appeared in it for `quiet` seconds (the web
    processes make their folders after the page has loaded)."""
    last, since = tree(home), time.monotonic()
    deadline = since + timeout
    while time.monotonic() < deadline:
        time.sleep(0.2)
        now = tree(home)
        if now.keys() != last.keys():
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return now
    raise TimeoutError(f"folders still appear under {home} after {timeout} s")


class WebFoldersTest(DesktopCase):
    def test_the_folders_the_programs_make_are_private_and_an_install_then_works(self):
        programs = {"Hydrel": harness.hydrel_binary(), "hydrel_setup": harness.setup_binary()}
        for program in programs:
            for mask in (0o002, 0o000):
                with self.subTest(program=program, umask=oct(mask)):
                    home, env = self.fresh_home(f"{program}-{mask:03o}")
                    with umask(mask):
                        session = self.driven(programs[program], env, f"{program}-{mask:03o}")
                        if program == "Hydrel":
                            self.log_a_glass(session)
                        made = settled(home)
                        self.assert_private(program, made)
                        if program == "Hydrel":
                            # Hydrel ran first and made the base folders: the installer must
                            # still trust them.
                            session.driver.proc.stop()
                            session = self.driven(programs["hydrel_setup"], env, f"setup-after-{mask:03o}")
                        self.assertEqual(session.execute_async(INVOKE, "apply", options()), ["ok", None])
                        self.assertTrue((home / ".local/share/Programs/Hydrel/Hydrel").is_file())
                    session.driver.proc.stop()

    def test_folders_made_before_keep_their_modes_and_the_site_data(self):
        home, env = self.fresh_home("existing")
        # Made by another program, or by Hydrel before it made them private.
        existing = (".local", ".local/share", ".local/share/Hydrel", ".cache")
        for folder in existing:
            (home / folder).mkdir(mode=0o755)
            os.chmod(home / folder, 0o755)
        with umask(0o000):
            session = self.driven(harness.hydrel_binary(), env, "hydrel-existing")
            self.log_a_glass(session)
            settled(home)
        self.assertEqual({f: stat.S_IMODE(os.lstat(home / f).st_mode) for f in existing},
                         dict.fromkeys(existing, 0o755))
        self.assertTrue(any((home / ".local/share/Hydrel").iterdir()), "the site data went elsewhere")
        # What the web views make in the open cache folder is private.
        for folder in (".cache/Hydrel", ".cache/gstreamer-1.0"):
            self.assertEqual(stat.S_IMODE(os.lstat(home / folder).st_mode), 0o700, folder)
        session.driver.proc.stop()

    def log_a_glass(self, session):
        """Logs a glass on the main page, which plays its tone: the web process starts its media
        engine."""
        session.wait_for(f"return !!document.querySelector('{LOG_BUTTON}');", 20, "the log button")
        session.click(session.find(LOG_BUTTON))
        session.wait_for(f"return (() => {{{COUNT}}})() === '1';", 10, "the count 1")

    def fresh_home(self, name):
        """An empty home of its own (and a runtime folder) with every XDG folder inside it, none
        made yet, and the environment that names them."""
        case = self.desktop.root / name
        home, runtime = case / "home", case / "runtime"
        for folder in (case, home, runtime):
            folder.mkdir(mode=0o700)
        return home, {
            "HOME": str(home),
            "XDG_DATA_HOME": str(home / ".local" / "share"),
            "XDG_CACHE_HOME": str(home / ".cache"),
            "XDG_CONFIG_HOME": str(home / ".config"),
            "XDG_STATE_HOME": str(home / ".local" / "state"),
            "XDG_RUNTIME_DIR": str(runtime),
            "HYDREL_REGISTRY_HKCU_DIR": str(home / ".config" / "hydrel-registry"),
        }

    def driven(self, binary, env, name):
        driver = webdriver.Driver(self.desktop, name=name, env=env)
        self.track(driver.proc)
        session = driver.session(binary)
        session.wait_for(PAGE_READY, 20, f"the page of {name}")
        return session

    def assert_private(self, program, made):
        for folder in PRIVATE_FOLDERS[program]:
            self.assertIn(folder, made, f"{program} did not make {folder}")
            self.assertTrue(stat.S_ISDIR(made[folder].st_mode), folder)
            self.assertEqual(stat.S_IMODE(made[folder].st_mode), 0o700, folder)
        private = {path for path, st in made.items() if stat.S_ISDIR(st.st_mode) and st.st_mode & 0o077 == 0}
        for path, st in made.items():
            if stat.S_ISDIR(st.st_mode):
                # What WebKit makes inside a private folder of ours follows the umask, but no
                # other user can reach it there.
                parents = [os.path.dirname(path)]
                while parents[-1]:
                    parents.append(os.path.dirname(parents[-1]))
                self.assertTrue(path in private or private.intersection(parents),
                                f"{path} ({stat.S_IMODE(st.st_mode):o}) lies in no private folder")
            else:
                self.assertEqual(st.st_mode & 0o022, 0, f"{path} ({stat.S_IMODE(st.st_mode):o}) is writable by others")


if __name__ == "__main__":
    unittest.main()
