"""Traffic counting and the data cap (vnStat and ifconfig stand-ins), and the reboot schedule."""

import json
import os
import stat
import time
from pathlib import Path

import pytest

import harness
from harness import wait_until

VNSTAT_DIR = "home/root/6677"


def vnstat_json(rx, tx):
    """The shape vnStat 2.10 prints, with the per-period arrays carrying rx/tx of their own."""
    capture = json.loads((harness.SOURCE / "tests/fixtures/vnstat-2.10-json.txt").read_text())
    traffic = capture["interfaces"][0]["traffic"]
    traffic["total"] = {"rx": rx, "tx": tx}
    traffic["day"] = [{"id": 1, "date": {"year": 2026, "month": 12, "day": 15}, "rx": 7, "tx": 9}]
    return json.dumps(capture)


@pytest.fixture
def vnstat(device_root):
    """Logging stand-ins for vnstat and vnstatd at their fixed place under the device root."""
    return harness.Stubs(device_root / VNSTAT_DIR, names=["vnstat", "vnstatd"])


@pytest.fixture
def traffic(vnstat, start_daemon):
    vnstat.set("vnstat", output=vnstat_json(0, 0))
    return start_daemon()


def vnstat_db(device_root):
    return device_root / "var/lib/vnstat/vnstat.db"


# --- vnStat ------------------------------------------------------------------------------------

def test_start_creates_the_database_and_starts_the_collector(vnstat, start_daemon, device_root):
    start_daemon()
    config = str(device_root / VNSTAT_DIR / "vnstatd.conf")
    assert vnstat.calls("vnstatd") == [["--initdb"], ["--noadd", "--config", config, "-d"]]
    assert vnstat.calls("vnstat") == [["--add", "-i", "sipa_eth0"]]


def test_start_with_a_database_only_starts_the_collector(vnstat, start_daemon, device_root):
    vnstat_db(device_root).write_text("")
    start_daemon()
    assert [c[0] for c in vnstat.calls("vnstatd")] == ["--noadd"]
    assert vnstat.calls("vnstat") == []


def test_totals_are_read_from_the_total_object(traffic, vnstat):
    vnstat.set("vnstat", output=vnstat_json(1536, 1073741824))
    r = traffic.get("/api/get/Total")
    assert r.json() == {"rx": "1.500 KB", "tx": "1.000 GB", "total": "1.000 GB"}
    assert vnstat.calls("vnstat")[-1] == ["-i", "sipa_eth0", "--json"]


def test_unreadable_totals_are_zero(traffic, vnstat):
    vnstat.set("vnstat", exit=1)
    assert traffic.get("/api/get/Total").json() == {"rx": "0.000 B", "tx": "0.000 B",
                                                    "total": "0.000 B"}


@pytest.mark.parametrize("query", ["", "switch=1", "much=5", "switch=&much=5"])
def test_reset_recreates_the_database_and_keeps_the_settings(traffic, vnstat, device_root, query):
    vnstat_db(device_root).write_text("old")
    r = traffic.get("/api/set/total" + ("?" + query if query else ""))
    assert r.json() == {"success": True, "msg": "Clean ok"}
    assert not vnstat_db(device_root).exists()
    assert ["--initdb"] in vnstat.calls("vnstatd")
    assert traffic.get("/api/get/set").json() == {"much": 0, "switch": 0}


def test_switch_off_stores_and_brings_the_interface_up(traffic, stubs):
    r = traffic.get("/api/set/total?switch=0&much=5")
    assert r.json() == {"success": True, "msg": "added ok"}
    assert traffic.get("/api/get/set").json() == {"much": 5, "switch": 0}
    assert stubs.calls("ifconfig") == [["sipa_eth0", "up"]] * 4


def test_query_values_are_numbers_only(traffic, stubs):
    traffic.get("/api/set/total?switch=0';reboot&much=7%20;rm%20-rf")
    assert traffic.get("/api/get/set").json() == {"much": 7, "switch": 0}
    assert stubs.calls("reboot") == []


def test_monitor_enforces_the_cap_and_lifts_it(traffic, vnstat, stubs):
    vnstat.set("vnstat", output=vnstat_json(600, 500))
    traffic.get("/api/set/total?switch=1&much=1000")
    assert wait_until(lambda: ["sipa_eth0", "down"] in stubs.calls("ifconfig"))
    # A higher cap is applied at once, not only after the 15-second pause.
    before = len(stubs.calls("ifconfig"))
    traffic.get("/api/set/total?switch=1&much=5000")
    assert wait_until(lambda: stubs.calls("ifconfig")[before:] == [["sipa_eth0", "up"]] * 4)
    # The main loop stays free while the monitor works.
    vnstat.set("vnstat", sleep=2)
    traffic.get("/api/set/total?switch=1&much=6000")
    started = time.monotonic()
    assert traffic.get("/api/get/set").json() == {"much": 6000, "switch": 1}
    assert time.monotonic() - started < 1


def threads(daemon):
    return len(os.listdir(f"/proc/{daemon.proc.pid}/task"))


def test_switching_on_and_off_fast_never_loses_the_monitor_nor_doubles_it(traffic, vnstat, stubs):
    vnstat.set("vnstat", output=vnstat_json(10, 10))
    baseline = threads(traffic)
    for _ in range(25):
        traffic.get("/api/set/total?switch=1&much=1")
        traffic.get("/api/set/total?switch=0&much=1")
    traffic.get("/api/set/total?switch=1&much=1")
    (stubs.dir / "ifconfig.log").unlink()
    # The last switch-on holds: one monitor runs and takes the interface down.
    assert wait_until(lambda: ["sipa_eth0", "down"] in stubs.calls("ifconfig"))
    assert threads(traffic) == baseline + 1
    traffic.get("/api/set/total?switch=0&much=1")
    assert wait_until(lambda: threads(traffic) == baseline)


def test_monitor_starts_with_the_daemon_when_switched_on(vnstat, stubs, start_daemon, workdir):
    vnstat.set("vnstat", output=vnstat_json(10, 10))
    first = start_daemon()
    first.get("/api/set/total?switch=1&much=5")
    first.stop()
    (stubs.dir / "ifconfig.log").unlink(missing_ok=True)
    start_daemon()
    assert wait_until(lambda: ["sipa_eth0", "down"] in stubs.calls("ifconfig"))


# --- scheduled reboot ---------------------------------------------------------------------------

def crontab(device_root):
    return device_root / "var/spool/cron/crontabs/root"


def test_set_read_and_clean_the_reboot_job(daemon, device_root):
    r = daemon.get("/api/set/reboot?day=1,3,5&hour=4&minute=30")
    assert (r.status_code, r.json()) == (200, {"success": True, "msg": "Reboot job added"})
    assert crontab(device_root).read_text() == "30 4 * * 1,3,5 /sbin/reboot\n"
    for directory in ("var/spool/cron", "var/spool/cron/crontabs"):
        assert stat.S_IMODE((device_root / directory).stat().st_mode) == 0o755
    body = daemon.get("/api/get/first-reboot").json()
    assert body["success"] is True and body["job"] == "30 4 * * 1,3,5 /sbin/reboot"
    assert time.strptime(body["time"], "%Y-%m-%d %H:%M:%S")

    crontab(device_root).write_text("0 * * * * /usr/bin/true\n30 4 * * 1 /sbin/reboot\n"
                                    "5 5 * * * echo reboot soon\n")
    daemon.post("/api/set/reboot?day=*&hour=0&minute=0")
    assert crontab(device_root).read_text() == "0 * * * * /usr/bin/true\n0 0 * * * /sbin/reboot\n"

    assert daemon.get("/api/claen/cron").json() == {"success": True, "msg": "Clean Reboot"}
    assert crontab(device_root).read_text() == "0 * * * * /usr/bin/true\n"
    assert daemon.get("/api/get/first-reboot").json()["success"] is False


@pytest.mark.parametrize("query", [
    "", "day=1&hour=4", "day=1&hour=4&minute=", "day=1'&hour=4&minute=30",
    "day=1;reboot&hour=4&minute=30", "day=1%203&hour=4&minute=30", "day=1 3&hour=4&minute=30",
    "day=1&hour=4&minute=3\n0",
])
def test_bad_reboot_values_change_nothing(daemon, device_root, query):
    crontab(device_root).parent.mkdir(parents=True)
    crontab(device_root).write_text("1 1 * * * /sbin/reboot\n")
    r = daemon.get("/api/set/reboot" + ("?" + query if query else ""))
    assert (r.status_code, r.json()) == (400, {"success": False, "msg": "Missing parameters"})
    assert crontab(device_root).read_text() == "1 1 * * * /sbin/reboot\n"


def test_reading_without_a_table(daemon):
    body = daemon.get("/api/get/first-reboot").json()
    assert body["success"] is False and body["job"] == ""


def test_unwritable_table_is_500(daemon, device_root):
    (device_root / "var/spool/cron").mkdir(parents=True)
    (device_root / "var/spool/cron/crontabs").write_text("a file where the directory should be")
    r = daemon.get("/api/set/reboot?day=1&hour=4&minute=30")
    assert (r.status_code, r.json()) == (500, {"success": False, "msg": "Failed to add job"})
