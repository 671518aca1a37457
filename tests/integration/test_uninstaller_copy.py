"""The installed uninstaller's copy, for real: it is written and started only where no other user
can change it, and deletes itself there at the end."""

import glob
import os

import webdriver
from harness import wait_until
from test_setup import SETUP_TITLE, SetupCase, exit_code, installed_files, options, process_of

NOGROUP = 65534  # holds nobody and other accounts


class UninstallerCopyFolderTest(SetupCase):
    def test_the_copy_runs_from_a_temporary_folder_only_when_no_other_user_can_change_it(self):
        shared = self.desktop.root / "shared-tmp"
        sticky = self.desktop.root / "sticky-tmp"
        private = self.desktop.runtime_dir / "hydrel-uninstall"
        for folder, mode, gid in ((shared, 0o775, NOGROUP), (sticky, 0o1777, 0)):
            folder.mkdir()
            os.chown(folder, 0, gid)
            os.chmod(folder, mode)
        # A group with others can write the first: the copy goes to the private folder instead.
        for tmpdir, expected in ((shared, private), (sticky, sticky)):
            with self.subTest(tmpdir=tmpdir.name):
                self.remove_through_the_copy(tmpdir, expected)
                self.assertEqual(glob.glob(str(shared / "*")), [])
        self.assertEqual(os.stat(private).st_mode & 0o7777, 0o700)

    def remove_through_the_copy(self, tmpdir, expected):
        before = installed_files(self.desktop)
        installer = self.driven_installer()
        self.assertEqual(self.invoke(installer, "apply", options(startup=False)), ["ok", None])
        installer.close()

        inspector = f"127.0.0.1:{webdriver.free_port()}"
        first = self.track(self.desktop.start_program(
            [str(self.folder / "Uninstall"), "--uninstall"], f"uninstall-{tmpdir.name}",
            {"TMPDIR": str(tmpdir), "WEBKIT_INSPECTOR_SERVER": inspector}))
        self.assertEqual(first.wait(15), 0)
        copies = glob.glob(str(expected / "Hydrel-remove-*"))
        self.assertEqual(len(copies), 1, copies)
        pid = process_of(copies[0])
        self.assertEqual(os.readlink(f"/proc/{pid}/cwd"), str(expected))
        self.wait_for_window(SETUP_TITLE, 20)
        driver = webdriver.Driver(self.desktop, target=inspector, name=f"webdriver-{tmpdir.name}")
        self.track(driver.proc)
        copy = wait_until(lambda: self._attach(driver), 20, what="a session on the copy")
        self.assertEqual(self.invoke(copy, "apply", options(erase=True)), ["ok", None])
        try:
            copy.execute("window.__SHELL__.window.close(); return true;")
        except webdriver.WebDriverError:
            pass  # the page may go before the answer
        self.assertEqual(exit_code(pid, 15), 0)
        self.assertEqual(glob.glob(str(expected / "Hydrel-remove-*")), [])
        self.assertEqual(installed_files(self.desktop), before)
