"""Battery charge control against a fake power-supply directory, and real kernel-style events."""

import os
import socket

import pytest

from harness import wait_until

NETLINK_KOBJECT_UEVENT = 15
BATTERY = "sys/class/power_supply/battery"


def set_battery(device_root, status="Charging", capacity=76):
    (device_root / BATTERY / "uevent").write_text(
        f"POWER_SUPPLY_NAME=battery\nPOWER_SUPPLY_STATUS={status}\nPOWER_SUPPLY_HEALTH=Good\n"
        f"POWER_SUPPLY_CAPACITY={capacity}\nPOWER_SUPPLY_TEMP=315\n"
        "POWER_SUPPLY_VOLTAGE_NOW=3950000\nPOWER_SUPPLY_CURRENT_NOW=-120000\n")


def stop_charge(device_root):
    return (device_root / BATTERY / "charger.0/stop_charge").read_text().strip()


def config(daemon):
    body = daemon.get("/api/charge/config").json()
    assert body["Code"] == 0
    return body["Data"]


def test_get_reports_battery_and_defaults(daemon):
    r = daemon.get("/api/charge/config")
    assert r.text == (
        '{"Code":0,"Error":"","Data":{"config":{"enabled":false,"startThreshold":20,'
        '"stopThreshold":80},"battery":{"capacity":76,"charging":true,"status":"Charging",'
        '"health":"Good","temperature":31.5,"voltage":3.950000,"current":-0.120000}}}')


def test_missing_uevent_reads_unknown(daemon, device_root):
    (device_root / BATTERY / "uevent").unlink()
    battery = config(daemon)["battery"]
    assert (battery["status"], battery["health"], battery["capacity"], battery["charging"]) == (
        "Unknown", "Unknown", 0, False)


@pytest.mark.parametrize("status,capacity,expected", [
    ("Charging", 80, "1"),      # reached the stop threshold
    ("Charging", 50, "0"),      # between: left alone
    ("Discharging", 21, "0"),
    ("Discharging", 20, "0"),   # at the start threshold: charging allowed
    ("Full", 20, "0"),
])
def test_enabling_applies_the_rule_at_once(daemon, device_root, status, capacity, expected):
    set_battery(device_root, status, capacity)
    r = daemon.post("/api/charge/config", data='{"enabled":true,"startThreshold":20,"stopThreshold":80}')
    assert r.json() == {"Code": 0, "Error": "", "Data": "充电配置已更新"}
    assert stop_charge(device_root) == expected


def test_start_threshold_allows_charging_again(daemon, device_root):
    (device_root / BATTERY / "charger.0/stop_charge").write_text("1")
    set_battery(device_root, "Not charging", 20)
    daemon.post("/api/charge/config", data='{"enabled": true}')
    assert stop_charge(device_root) == "0"
    assert config(daemon)["config"] == {"enabled": True, "startThreshold": 20, "stopThreshold": 80}


@pytest.mark.parametrize("body", [
    '{"enabled":true,"startThreshold":80,"stopThreshold":80}',
    '{"enabled":true,"startThreshold":-1,"stopThreshold":80}',
    '{"enabled":true,"startThreshold":20,"stopThreshold":101}',
])
def test_invalid_thresholds_change_nothing(daemon, body):
    r = daemon.post("/api/charge/config", data=body)
    assert r.json() == {"Code": 1, "Error": "无效的阈值设置", "Data": None}
    assert config(daemon)["config"]["enabled"] is False


def test_bounds_are_accepted_and_disabling_stores_thresholds_unchecked(daemon):
    daemon.post("/api/charge/config", data='{"enabled":true,"startThreshold":0,"stopThreshold":100}')
    assert config(daemon)["config"] == {"enabled": True, "startThreshold": 0, "stopThreshold": 100}
    daemon.post("/api/charge/config", data='{"enabled" : true,"startThreshold":90,"stopThreshold":10}')
    assert config(daemon)["config"] == {"enabled": False, "startThreshold": 90, "stopThreshold": 10}


def test_settings_survive_a_restart(daemon, start_daemon, device_root):
    daemon.post("/api/charge/config", data='{"enabled":true,"startThreshold":30,"stopThreshold":70}')
    daemon.stop()
    set_battery(device_root, "Charging", 75)
    again = start_daemon()
    assert config(again)["config"] == {"enabled": True, "startThreshold": 30, "stopThreshold": 70}
    assert stop_charge(device_root) == "1"   # the watcher evaluated the battery at start


def test_manual_on_off_and_their_failures(daemon, device_root):
    assert daemon.post("/api/charge/off").json() == {"Code": 0, "Error": "", "Data": "已停止充电"}
    assert stop_charge(device_root) == "1"
    assert daemon.get("/api/charge/on").json() == {"Code": 0, "Error": "", "Data": "已开启充电"}
    assert stop_charge(device_root) == "0"
    (device_root / BATTERY / "charger.0/stop_charge").unlink()
    (device_root / BATTERY / "charger.0").rmdir()
    assert daemon.post("/api/charge/on").json() == {"Code": 1, "Error": "开启充电失败", "Data": None}
    assert daemon.post("/api/charge/off").json() == {"Code": 1, "Error": "停止充电失败", "Data": None}


def test_other_methods_and_preflights(daemon):
    r = daemon.request("PUT", "/api/charge/config")
    assert (r.status_code, r.json()) == (405, {"error": "Method not allowed"})
    for path in ("/api/charge/config", "/api/charge/on", "/api/charge/off"):
        assert daemon.request("OPTIONS", path).status_code == 200


def send_uevent(pid, *fields):
    message = "\0".join(fields).encode() + b"\0"
    with socket.socket(socket.AF_NETLINK, socket.SOCK_DGRAM, NETLINK_KOBJECT_UEVENT) as s:
        s.bind((0, 0))
        s.sendto(message, (pid, 0))


@pytest.mark.skipif(os.geteuid() != 0, reason="sending a kernel-style event needs root")
def test_battery_events_drive_the_rule(daemon, device_root):
    set_battery(device_root, "Charging", 50)
    daemon.post("/api/charge/config", data='{"enabled":true,"startThreshold":20,"stopThreshold":80}')
    assert stop_charge(device_root) == "0"
    set_battery(device_root, "Charging", 85)
    pid = daemon.proc.pid
    send_uevent(pid, "change@/devices/platform/usb/power_supply/usb", "ACTION=change",
                "SUBSYSTEM=power_supply", "POWER_SUPPLY_NAME=usb")
    send_uevent(pid, "change@/devices/platform/charger/power_supply/battery", "ACTION=change",
                "SUBSYSTEM=battery_other")
    assert not wait_until(lambda: stop_charge(device_root) == "1", timeout=1)
    send_uevent(pid, "change@/devices/platform/charger/power_supply/battery", "ACTION=change",
                "DEVPATH=/devices/platform/charger/power_supply/battery", "SUBSYSTEM=power_supply")
    assert wait_until(lambda: stop_charge(device_root) == "1", timeout=5)
