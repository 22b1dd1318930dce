"""The web UI in a real headless Chromium, against cellgate and the simulated modem.

Each test starts its own bus, simulator and daemon; the browser is shared. Screenshots of every
view land in CELLGATE_ARTIFACTS (or pytest's temporary directory)."""

import base64
import json

import pytest

pytest.importorskip("selenium", reason="python3-selenium is not installed")

from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

import harness  # noqa: E402

PHONE = (412, 915)
DESKTOP = (1280, 900)
VIEWS = ["dashboard", "network", "radio", "sms", "device", "console"]
IMEI = "869814061372540"
CARRIER = "中国联通"


def wait(browser, predicate, timeout=20, message=""):
    return WebDriverWait(browser, timeout, poll_frequency=0.1).until(lambda d: predicate(d), message)


def js(browser, script, *args):
    return browser.execute_script(script, *args)


def open_app(browser, daemon, view="dashboard", lang="en"):
    """Loads the UI on a view with the language set, and waits until the view's first loads are done."""
    browser.get(f"{daemon.url}/")
    js(browser, "localStorage.setItem('cellgate.lang', arguments[0])", lang)
    browser.get(f"{daemon.url}/#/{view}")
    wait_view_ready(browser, view)


def wait_view_ready(browser, view):
    wait(browser, lambda d: js(d, """
        const main = document.getElementById('view');
        return main.dataset.view === arguments[0] && main.querySelector('h2') !== null
            && main.querySelector('[aria-busy=true]') === null;""", view),
         message=f"view {view} did not finish loading")


def text_of(browser, css):
    return js(browser, "const e = document.querySelector(arguments[0]); return e ? e.textContent : null;", css)


def js_errors(browser):
    """Console entries that are script errors. Failed requests (a route that answers 404 while it is
    being built, an error status the UI shows) are network entries and are not script errors."""
    return [e for e in browser.get_log("browser")
            if e["level"] == "SEVERE" and e.get("source") != "network"]


def screenshot(browser, artifacts, name, size=PHONE):
    """A screenshot of the whole page at the given window width, not just what fits the window."""
    browser.set_window_size(*size)
    js(browser, "window.scrollTo(0, 0)")
    height = browser.execute_cdp_cmd("Page.getLayoutMetrics", {})["cssContentSize"]["height"]
    width = js(browser, "return window.innerWidth")
    shot = browser.execute_cdp_cmd("Page.captureScreenshot", {
        "format": "png", "captureBeyondViewport": True,
        "clip": {"x": 0, "y": 0, "width": width, "height": min(height, 8000), "scale": 1}})
    (artifacts / f"{name}.png").write_bytes(base64.b64decode(shot["data"]))


def status_texts(browser, scope_css):
    return js(browser, """return [...document.querySelectorAll(arguments[0] + ' .status')]
        .map(e => e.textContent).filter(Boolean);""", scope_css)


# --- dashboard ---------------------------------------------------------------------------------

FETCH_PROBE = """
window.__info = { inFlight: 0, most: 0, done: 0 };
const realFetch = window.fetch;
window.fetch = function (input, init) {
  const url = String(input && input.url ? input.url : input);
  if (!url.includes('/api/info')) return realFetch.apply(this, arguments);
  window.__info.inFlight += 1;
  window.__info.most = Math.max(window.__info.most, window.__info.inFlight);
  return realFetch.apply(this, arguments).finally(() => { window.__info.inFlight -= 1; window.__info.done += 1; });
};
"""


def test_dashboard_shows_the_modem_and_never_stacks_requests_on_a_slow_device(browser, modem, sim, artifacts):
    probe = browser.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": FETCH_PROBE})
    try:
        open_app(browser, modem, "dashboard")
        body = lambda: js(browser, "return document.getElementById('view').innerText")  # noqa: E731
        wait(browser, lambda d: IMEI in body() and CARRIER in body(), message="IMEI and carrier not shown")
        # The signal text is shown exactly as the device words it; the bars follow its percentage.
        assert text_of(browser, "#signal-text") == "80%, --47 dBm"
        assert js(browser, "return document.querySelectorAll('#card-signal .bars span.on').length") == 4
        screenshot(browser, artifacts, "dashboard-desktop", DESKTOP)

        # A device slower than the refresh interval: the next request waits for the previous answer.
        sim.control.SetDelay("org.ofono.NetworkRegistration.GetProperties", 3.5)
        start = js(browser, "return window.__info.done")
        wait(browser, lambda d: js(d, "return window.__info.done") >= start + 2, timeout=30,
             message="the dashboard stopped refreshing")
        assert js(browser, "return window.__info.most") == 1
        # Every answer adds a sample to the signal history.
        points = js(browser, "const p = document.querySelector('#card-signal polyline');"
                             "return p ? p.getAttribute('points').trim().split(/\\s+/).length : 0")
        assert points >= 3
        assert js_errors(browser) == []
    finally:
        browser.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", {"identifier": probe["identifier"]})
        browser.get("about:blank")   # no request of this page outlives the daemon


# --- SMS -----------------------------------------------------------------------------------------

def test_sent_message_appears_in_the_sent_list(browser, modem, artifacts):
    text = 'Dinner at 7? <b>not bold</b> & "quoted" 晚饭七点'
    open_app(browser, modem, "sms")
    browser.find_element(By.ID, "tab-compose").click()
    browser.find_element(By.ID, "sms-recipient").send_keys("+8613912345678")
    browser.find_element(By.ID, "sms-content").send_keys(text)
    browser.find_element(By.CSS_SELECTOR, "#compose button[type=submit]").click()
    wait(browser, lambda d: "短信发送成功" in status_texts(d, "#compose"), message="no success message")

    browser.find_element(By.ID, "tab-sent").click()
    wait(browser, lambda d: js(d, "return document.querySelectorAll('#sent-list .message').length") == 1)
    item = js(browser, """const li = document.querySelector('#sent-list .message');
        return { who: li.querySelector('bdi').textContent, content: li.querySelector('.content').textContent,
                 bold: li.querySelectorAll('b').length };""")
    assert item == {"who": "+8613912345678", "content": text, "bold": 0}
    screenshot(browser, artifacts, "sms-sent")
    assert [m["content"] for m in modem.get("/api/sms/sent").json()] == [text]
    assert js_errors(browser) == []


def test_received_message_with_markup_is_shown_as_text(browser, modem, sim, artifacts):
    text = '<img src=x onerror="window.__pwned=1"><script>window.__pwned=2</script><b>hi</b>'
    sender = '<i>10086</i>'
    sim.emit_sms(text, sender=sender)
    harness.wait_until(lambda: modem.get("/api/sms").json(), timeout=15)
    open_app(browser, modem, "sms")
    wait(browser, lambda d: js(d, "return document.querySelectorAll('#inbox-list .message').length") == 1)
    shown = js(browser, """const li = document.querySelector('#inbox-list .message');
        return { content: li.querySelector('.content').textContent, who: li.querySelector('bdi').textContent,
                 markup: document.querySelectorAll('#view img, #view script, #view b, #view i').length,
                 pwned: window.__pwned === undefined ? null : window.__pwned };""")
    assert shown == {"content": text, "who": sender, "markup": 0, "pwned": None}
    screenshot(browser, artifacts, "sms-inbox")
    assert js_errors(browser) == []


# --- radio ---------------------------------------------------------------------------------------

def band_boxes(browser):
    return js(browser, """const boxes = {};
        document.querySelectorAll('#bands input[type=checkbox]').forEach(b => { boxes[b.value] = b.checked; });
        return boxes;""")


def masks(sim):
    state = sim.state()
    return {k: int(state[k]) for k in ("LteTddMask", "LteFddMask", "NrFddMask", "NrTddMask")}


def test_band_lock_round_trip(browser, modem, sim, artifacts):
    open_app(browser, modem, "radio")
    assert len(band_boxes(browser)) == 16 and not any(band_boxes(browser).values())
    for name in ("FDD_03", "N78"):
        browser.find_element(By.CSS_SELECTOR, f"#bands input[value={name}]").click()
    lock = browser.find_element(By.ID, "lock-bands")
    lock.click()
    # While the modem cycles its radio, the view is disabled and says so.
    assert not lock.is_enabled()
    assert not browser.find_element(By.ID, "unlock-bands").is_enabled()
    assert browser.find_element(By.CSS_SELECTOR, ".progress-note").is_displayed()
    screenshot(browser, artifacts, "radio-locking")
    wait(browser, lambda d: "频段锁定成功" in status_texts(d, "#bands") and lock.is_enabled(), timeout=30)
    assert masks(sim) == {"LteTddMask": 0, "LteFddMask": 0x4, "NrFddMask": 0, "NrTddMask": 0x100}

    # What the page shows after a reload is what the modem reports.
    browser.refresh()
    wait_view_ready(browser, "radio")
    assert {k for k, v in band_boxes(browser).items() if v} == {"FDD_03", "N78"}

    browser.find_element(By.ID, "unlock-bands").click()
    wait(browser, lambda d: "频段解锁成功" in status_texts(d, "#bands")
         and d.find_element(By.ID, "unlock-bands").is_enabled(), timeout=30)
    assert masks(sim) == {"LteTddMask": 0, "LteFddMask": 0, "NrFddMask": 0, "NrTddMask": 0}
    assert not any(band_boxes(browser).values())
    assert js_errors(browser) == []


# --- language ------------------------------------------------------------------------------------

def nav_labels(browser):
    return js(browser, "return [...document.querySelectorAll('#nav a')].map(a => a.textContent)")


def test_language_switch_is_remembered(browser, modem, artifacts):
    open_app(browser, modem, "dashboard", lang="en")
    assert nav_labels(browser)[0] == "Dashboard"
    wait(browser, lambda d: CARRIER in js(d, "return document.getElementById('view').innerText"))

    browser.find_element(By.ID, "lang").click()
    wait_view_ready(browser, "dashboard")
    assert nav_labels(browser) == ["概览", "网络", "频段与小区", "短信", "设备", "AT 终端"]
    assert js(browser, "return document.documentElement.lang") == "zh-CN"
    assert text_of(browser, "#view h2") == "概览"
    # The device's own texts are shown as they come, in either language.
    wait(browser, lambda d: CARRIER in js(d, "return document.getElementById('view').innerText"))
    screenshot(browser, artifacts, "dashboard-zh")

    browser.refresh()
    wait_view_ready(browser, "dashboard")
    assert nav_labels(browser)[0] == "概览"

    browser.find_element(By.ID, "lang").click()
    assert nav_labels(browser)[0] == "Dashboard"
    assert js(browser, "return localStorage.getItem('cellgate.lang')") == "en"
    assert js_errors(browser) == []


# --- every view ----------------------------------------------------------------------------------

def test_every_view_renders_without_script_errors(browser, modem, artifacts):
    open_app(browser, modem, "dashboard")
    for view in VIEWS:
        browser.find_element(By.CSS_SELECTOR, f"#nav a[href='#/{view}']").click()
        wait_view_ready(browser, view)
        assert js(browser, "return document.querySelector('#nav a[aria-current=page]').getAttribute('href')") == f"#/{view}"
        if view == "device":
            # Six sections, each either loaded or showing why not.
            assert js(browser, "return document.querySelectorAll('#view section.card').length") == 6
        if view == "console":
            field = browser.find_element(By.ID, "at-command")
            field.send_keys("AT+CSQ", Keys.ENTER)
            wait(browser, lambda d: js(d, "return document.querySelectorAll('#at-log li').length") == 1)
            expected = modem.post("/api/at", data=json.dumps({"command": "AT+CSQ"})).json()["Data"]
            assert "+CSQ:" in expected
            assert text_of(browser, "#at-log li .reply") == expected
            wait(browser, lambda d: field.is_enabled() and field.get_attribute("value") == "")
            field.send_keys(Keys.ARROW_UP)
            assert field.get_attribute("value") == "AT+CSQ"
        screenshot(browser, artifacts, f"view-{view}")
        assert js_errors(browser) == [], view
