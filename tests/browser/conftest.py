"""Fixtures of the browser tests: the same private bus, simulated modem, device root and logging
stubs as the integration tests, the daemon serving the repository's dist/, and one headless
Chromium for the whole session. The browser tests are skipped when Chromium, its driver or
Selenium is missing."""

import os
import shutil
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "integration"))

import harness  # noqa: E402,F401
from fixtures import bus, device_root, modem, sim, start_daemon, stubs, workdir  # noqa: E402,F401

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.options import Options
    from selenium.webdriver.chrome.service import Service
except ImportError:  # pragma: no cover - depends on the machine
    webdriver = None

CHROMIUM = shutil.which("chromium")
CHROMEDRIVER = shutil.which("chromedriver")

# A phone first: most owners manage the hotspot from the phone that uses it.
PHONE = (412, 915)
DESKTOP = (1280, 900)


@pytest.fixture(scope="session")
def artifacts(tmp_path_factory):
    directory = os.environ.get("CELLGATE_ARTIFACTS")
    path = Path(directory) if directory else tmp_path_factory.mktemp("screenshots")
    path.mkdir(parents=True, exist_ok=True)
    return path


@pytest.fixture(scope="session")
def driver(tmp_path_factory):
    if webdriver is None or not CHROMIUM or not CHROMEDRIVER:
        pytest.skip("chromium, chromium-driver or python3-selenium is not installed")
    options = Options()
    options.binary_location = CHROMIUM
    for argument in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--no-first-run", "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--no-proxy-server", "--no-default-browser-check",
                     "--disable-features=Translate,MediaRouter,OptimizationHints",
                     "--lang=en-US", f"--window-size={PHONE[0]},{PHONE[1]}",
                     f"--user-data-dir={tmp_path_factory.mktemp('chromium-profile')}"):
        options.add_argument(argument)
    options.add_experimental_option("prefs", {"intl.accept_languages": "en-US,en"})
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    browser = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    browser.set_page_load_timeout(20)
    yield browser
    browser.quit()


@pytest.fixture
def browser(driver):
    """The session's browser, with its console log emptied and a phone-sized window."""
    driver.get_log("browser")
    driver.set_window_size(*PHONE)
    yield driver
    driver.get("about:blank")
