"""The installer's wizard page in the real hydrel_setup, clicked through as a person would: the
whole installation to "Hydrel is ready!" and "Open Hydrel", and an uninstall to its goodbye."""

import base64
import glob
import pathlib
import time

import webdriver
from harness import wait_until
from test_setup import SETUP_TITLE, InstallAndUninstallTest, SetupCase, exit_code, options, process_of

# The button whose text is `arguments[0]` (the page's class names are made unique by its build).
BUTTON = """
return [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === arguments[0]) || null;
"""


# Pictures of the real window, to look at beside the browser tests' ones.
ARTIFACTS = pathlib.Path(__file__).resolve().parents[2] / "test-artifacts" / "setup-webkit"


class WizardCase(SetupCase):
    _attach = InstallAndUninstallTest._attach

    def shot(self, session, name):
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        (ARTIFACTS / f"{name}.png").write_bytes(base64.b64decode(session._call("GET", "/screenshot")))

    def press(self, session, text, timeout=10):
        """Waits for the button, lets the step slide settle, and clicks it with the pointer."""
        element = session.wait_for(BUTTON, timeout, f"the button {text!r}", text)[webdriver.ELEMENT]
        time.sleep(0.4)
        session.click(element)

    def press_switch(self, session, label):
        element = session.wait_for(
            "return [...document.querySelectorAll('[role=switch]')].find((s) => s.textContent === arguments[0]) || null;",
            10, f"the switch {label!r}", label)[webdriver.ELEMENT]
        time.sleep(0.4)
        session.click(element)

    def wait_for_heading(self, session, text, timeout=10):
        session.wait_for(
            "return [...document.querySelectorAll('main h1')].some((h) => h.textContent === arguments[0]);",
            timeout, f"the heading {text!r}", text)


class InstallWizardTest(WizardCase):
    def test_the_whole_install_clicked_through_then_open_hydrel_starts_it(self):
        page = self.driven_installer()
        self.wait_for_heading(page, "Choose your language", 20)
        self.shot(page, "install-language")
        self.press(page, "Continue")
        self.wait_for_heading(page, "Welcome to Hydrel.")
        self.press(page, "Get started")
        self.wait_for_heading(page, "Before we begin")
        self.press_switch(page, "I understand")
        self.press(page, "Continue")
        self.wait_for_heading(page, "Find your rhythm.")
        self.press_switch(page, "Create a desktop shortcut")
        self.shot(page, "install-rhythm")
        self.press(page, "Install Hydrel")
        self.wait_for_heading(page, "Hydrel is ready!", 20)
        time.sleep(0.5)
        self.shot(page, "install-done")

        for name in ("Hydrel", "Uninstall"):
            self.assertTrue((self.folder / name).is_file(), name)
        self.assertTrue((self.desktop.data_home / "applications" / "Hydrel.desktop").is_file())
        self.assertTrue((self.desktop.home / "Desktop" / "Hydrel.desktop").is_file())
        self.assertTrue((self.desktop.config_home / "autostart" / "Hydrel.desktop").is_file())
        self.assertEqual(self.desktop.read_state()["settings"], {"goal": 8, "intervalMin": 45, "language": "en"})

        try:
            self.press(page, "Open Hydrel")
        except (webdriver.WebDriverError, OSError):
            pass  # the window closes while the click is answered
        self.wait_for_window("Hydrel", 20)
        wait_until(lambda: not self.desktop.mapped_window(SETUP_TITLE), 10, what="the installer to close")
        import sni
        name, path = wait_until(lambda: self.watcher.items, 20, what="Hydrel's tray item")[0]
        item = sni.TrayItem(self.bus, name, path)
        self.wait_for_tooltip(item, "Hydrel · 0/8", 20)
        item.menu().click("Quit Hydrel")
        wait_until(lambda: not self.desktop.mapped_window("Hydrel"), 10, what="Hydrel to end")


class UninstallWizardTest(WizardCase):
    def test_the_confirmation_clicked_through_to_goodbye_and_close(self):
        installer = self.driven_installer()
        self.assertEqual(self.invoke(installer, "apply", options(startup=False, shortcut=False)), ["ok", None])
        installer.close()

        inspector = f"127.0.0.1:{webdriver.free_port()}"
        first = self.track(self.desktop.start_program([str(self.folder / "Uninstall"), "--uninstall"], "uninstall",
                                                      {"WEBKIT_INSPECTOR_SERVER": inspector}))
        self.assertEqual(first.wait(15), 0)
        self.wait_for_window(SETUP_TITLE, 20)
        driver = webdriver.Driver(self.desktop, target=inspector, name="webdriver-copy")
        self.track(driver.proc)
        page = wait_until(lambda: self._attach(driver), 20, what="a session on the temporary copy")

        self.wait_for_heading(page, "Uninstall Hydrel ?", 20)
        self.press_switch(page, "Also delete settings and history")
        self.press(page, "Uninstall Hydrel")
        self.wait_for_heading(page, "Thanks and see you!", 20)
        time.sleep(0.5)
        self.shot(page, "uninstall-done")
        page.wait_for("return [...document.querySelectorAll('main p')].some((p) => p.textContent === arguments[0]);",
                      5, "the goodbye paragraph", "Hydrel and your data were removed.")
        self.assertFalse(self.folder.exists())
        self.assertFalse(self.desktop.state_path.exists())

        copy = process_of(glob.glob(str(self.desktop.tmp / "Hydrel-remove-*"))[0])
        try:
            self.press(page, "Close")
        except (webdriver.WebDriverError, OSError):
            pass  # the page may go before the click's answer
        self.assertEqual(exit_code(copy, 15), 0)
