"""Modem access against the simulated telephony daemon: AT channel, modem control, dashboard."""

import json
import os
import re
import time

import pytest

import harness

BUSY = ("org.ofono.Error.InProgress", "Operation already in progress")

INFO_KEYS = [
    "hostname", "sysname", "release", "version", "machine", "total_ram", "free_ram",
    "cached_ram", "cpu_usage", "uptime", "bridge_status", "sim_slot", "signal_strength",
    "thermal_temp", "power_status", "battery_health", "battery_capacity", "ssid", "passwd",
    "select_network_mode", "is_activated", "serial", "network_mode", "airplane_mode", "imei",
    "iccid", "imsi", "carrier", "network_type", "network_band", "qci", "downlink_rate",
    "uplink_rate",
]


def at(daemon, command_json):
    r = daemon.post("/api/at", data=command_json)
    assert r.status_code == 200
    return r.json()


def info(daemon):
    r = daemon.get("/api/info")
    assert r.status_code == 200
    assert r.headers["Access-Control-Allow-Origin"] == "*"
    return r


# --- /api/at ----------------------------------------------------------------------------------

@pytest.mark.parametrize("command,sent", [
    ("+CSQ", "AT+CSQ"),
    ("at+csq", "at+csq"),
    (" AT+CSQ", "AT AT+CSQ"),   # the prefix goes in front of the blank; the channel takes it
    ("  at+csq", "AT  at+csq"),
    ("AT", "AT"),
])
def test_at_command_normalisation(modem, sim, command, sent):
    reply = at(modem, json.dumps({"command": command}))
    assert reply["Code"] in (0, 1)
    assert sim.at_log()[-1] == sent


@pytest.mark.parametrize("body", [
    '{"command":""}', "{}", "", '{"command":12}', json.dumps({"command": "A" * 256}),
])
def test_at_refuses_empty_or_overlong_commands(modem, sim, body):
    assert at(modem, body) == {"Code": 1, "Error": "命令不能为空", "Data": None}
    assert sim.at_log() == []


def test_at_reply_is_trimmed_and_escaped(modem, sim):
    sim.control.SetAtReply("", "AT+TEST", '\r\n+TEST: "a\\b"\r\n\r\nline\ttwo\r\nOK\r\n')
    r = modem.post("/api/at", data='{"command":"AT+TEST"}')
    assert r.json() == {"Code": 0, "Error": "", "Data": '+TEST: "a\\b"\r\n\r\nline\ttwo\r\nOK'}
    assert r.text.startswith('{"Code":0,"Error":"","Data":"+TEST: \\"a\\\\b\\"\\r\\n')


def test_at_command_of_255_characters_is_sent(modem, sim):
    command = "AT+" + "X" * 252
    at(modem, json.dumps({"command": command}))
    assert sim.at_log()[-1] == command


def test_busy_modem_is_retried_once_then_reported(modem, sim):
    sim.control.QueueAtError("", "", *BUSY, 1)
    assert at(modem, '{"command":"AT+CSQ"}')["Code"] == 0
    assert sim.at_log().count("AT+CSQ") == 2

    sim.control.ClearLogs()
    sim.control.QueueAtError("", "", *BUSY, 2)
    started = time.monotonic()
    assert at(modem, '{"command":"AT+CSQ"}') == {"Code": 1, "Error": "modem busy", "Data": None}
    assert time.monotonic() - started >= 1.0  # two pauses of half a second
    assert sim.at_log() == ["AT+CSQ", "AT+CSQ"]


def test_other_modem_errors_are_reported_at_once(modem, sim):
    sim.control.QueueAtError("", "", "org.ofono.Error.Failed", 'Operation "failed"', 1)
    reply = at(modem, '{"command":"AT+CSQ"}')
    assert reply["Code"] == 1
    assert reply["Error"].startswith("调用 SendAtcmd 失败: ")
    assert 'Operation "failed"' in reply["Error"]
    assert sim.at_log() == ["AT+CSQ"]


def test_invalid_utf8_command_is_refused_without_crashing(modem, sim):
    r = modem.post("/api/at", data=b'{"command":"AT+\xff\xfe"}')
    assert r.status_code == 200 and r.json()["Code"] == 1
    assert at(modem, '{"command":"AT+CSQ"}')["Code"] == 0


def test_at_channel_follows_the_data_card_only_when_reopened(modem, sim):
    sim.control.SetDataCardState("/ril_1")
    at(modem, '{"command":"AT+CSQ"}')
    assert sim.at_log("/ril_0") == ["AT+CSQ"]
    # The dashboard's one-shot queries already address the new data card.
    assert info(modem).json()["imei"] == "869814061372623"


# --- /api/set_network, /api/switch, /api/airplane_mode -----------------------------------------

@pytest.mark.parametrize("body,status,reply", [
    ("{}", 400, {"error": "Mode parameter is required"}),
    ('{"mode":"LTE_ONLY"}', 400, {"error": "Invalid mode value"}),
    ('{"mode":"lte_only","slot":"slot3"}', 400,
     {"error": "Invalid slot value. Must be 'slot1' or 'slot2'"}),
    ('{"mode":"lte_only"}', 200,
     {"status": "success", "message": "Network mode updated successfully"}),
])
def test_set_network_validation(modem, sim, body, status, reply):
    r = modem.post("/api/set_network", data=body)
    assert (r.status_code, r.json()) == (status, reply)


@pytest.mark.parametrize("body,path,preference", [
    ('{"mode":"lte_only"}', "/ril_0", "LTE only"),
    ('{"mode":"nr_5g_only","slot":"slot2"}', "/ril_1", "NR 5G only"),
    ('{"mode":"nr_5g_lte_auto","slot":"slot1"}', "/ril_0", "NR 5G/LTE auto"),
    ('{"mode":"nsa_only"}', "/ril_0", "NSA only"),
])
def test_set_network_sets_the_preference(modem, sim, body, path, preference):
    assert modem.post("/api/set_network", data=body).json()["status"] == "success"
    assert sim.state(path)["TechnologyPreference"] == preference


@pytest.mark.parametrize("sim", [{"DataCard": ""}], indirect=True)
def test_set_network_without_data_card_fails_softly(modem, sim):
    r = modem.post("/api/set_network", data='{"mode":"lte_only"}')
    assert r.status_code == 200
    assert r.json() == {"status": "error", "message": "Failed to update network mode"}


def test_switch_runs_the_sequence_in_order(modem, sim):
    started = time.monotonic()
    r = modem.post("/api/switch", data='{"slot":"slot2"}')
    assert time.monotonic() - started >= 1.5
    assert r.json() == {"status": "success", "message": "Slot switched to slot2 successfully"}
    calls = [(p, m, a) for p, _, m, a in sim.calls() if m in ("SetProperty", "SetDataCard")]
    assert calls == [
        ("/ril_0", "SetProperty", '"TechnologyPreference", "LTE only"'),
        ("/ril_0", "SetProperty", '"Online", false'),
        ("/ril_1", "SetProperty", '"Online", true'),
        ("/", "SetDataCard", '"/ril_1"'),
        ("/ril_1", "SetProperty", '"TechnologyPreference", "NR 5G/LTE auto"'),
    ]
    assert info(modem).json()["sim_slot"] == "slot2"


@pytest.mark.parametrize("body,status,reply", [
    ("{}", 400, {"error": "Slot parameter is required"}),
    ('{"slot":"SLOT1"}', 400, {"error": "Invalid slot value. Must be 'slot1' or 'slot2'"}),
])
def test_switch_validation(modem, sim, body, status, reply):
    r = modem.post("/api/switch", data=body)
    assert (r.status_code, r.json()) == (status, reply)
    assert sim.calls("SetDataCard") == []


def test_switch_reports_a_failed_data_card_change(modem, sim):
    sim.control.FailNext("org.ofono.Manager.SetDataCard", "org.ofono.Error.Failed", "no")
    r = modem.post("/api/switch", data='{"slot":"slot1"}')
    assert r.json() == {"status": "error", "message": "Failed to switch slot to slot1"}


def test_switch_without_bus_touches_no_modem(modem, sim, bus):
    bus.stop()
    r = modem.post("/api/switch", data='{"slot":"slot2"}')
    assert r.status_code == 200
    assert r.json() == {"status": "error", "message": "Failed to switch slot to slot2"}


@pytest.mark.parametrize("body,online", [
    ('{"enabled":true}', False),
    ('{"enabled": true}', False),
    ('{"enabled":false}', True),
    ('{"enabled": false}', True),
])
def test_airplane_mode_switches_the_data_card(modem, sim, body, online):
    r = modem.post("/api/airplane_mode", data=body)
    assert r.status_code == 200
    assert r.json() == {"status": "success", "message": "Airplane mode updated successfully"}
    assert bool(sim.state("/ril_0")["Online"]) is online
    assert info(modem).json()["airplane_mode"] is (not online)


@pytest.mark.parametrize("body", ['{"enabled" : true}', '{"enabled":"true"}', "{}", ""])
def test_airplane_mode_refuses_other_bodies(modem, sim, body):
    r = modem.post("/api/airplane_mode", data=body)
    assert (r.status_code, r.json()) == (400, {"error": "Invalid request body"})


def test_airplane_mode_failure_is_500(modem, sim):
    sim.control.FailNext("org.ofono.Modem.SetProperty", "org.ofono.Error.Failed", "no")
    r = modem.post("/api/airplane_mode", data='{"enabled":true}')
    assert r.status_code == 500
    assert r.json() == {"error": "Failed to set airplane mode: AT command failed"}


@pytest.mark.parametrize("path", ["/api/at", "/api/set_network", "/api/switch",
                                  "/api/airplane_mode"])
def test_control_endpoints_accept_only_post(modem, path):
    assert modem.get(path).status_code == 405
    r = modem.request("OPTIONS", path)
    assert r.status_code == 200
    assert r.headers["Access-Control-Allow-Methods"] == "GET, POST, OPTIONS"


# --- /api/info ---------------------------------------------------------------------------------

def test_info_full_body(modem, sim):
    r = info(modem)
    assert list(json.loads(r.text).keys()) == INFO_KEYS
    body = r.json()
    uname = os.uname()
    expected = {
        "hostname": uname.nodename, "sysname": uname.sysname, "release": uname.release,
        "version": uname.version, "machine": uname.machine,
        "total_ram": 974, "free_ram": 402, "cached_ram": 192,
        "cpu_usage": 0.0, "uptime": 12345.67, "bridge_status": "N/A", "sim_slot": "slot1",
        "signal_strength": "80%, --47 dBm", "thermal_temp": 42.25,
        "power_status": "Charging", "battery_health": "Good", "battery_capacity": 76,
        "ssid": "cellgate-5G", "passwd": "N/A", "select_network_mode": "NR 5G/LTE auto",
        "is_activated": 1, "serial": "1834562097", "network_mode": "/ril_0",
        "airplane_mode": False, "imei": "869814061372540", "iccid": "89860121801097564211",
        "imsi": "460015802142768", "carrier": "中国联通", "network_type": "5G NR",
        "network_band": "N78", "qci": 9, "downlink_rate": 1000000, "uplink_rate": 200000,
    }
    assert body == expected
    assert '"cpu_usage":0.00,' in r.text and '"uptime":12345.67,' in r.text
    assert '"thermal_temp":42.25,' in r.text and '"airplane_mode":false,' in r.text


def test_info_cpu_share_since_the_previous_request(modem, sim, device_root):
    stat = device_root / "proc/stat"
    stat.write_text("cpu 100 0 100 800 0 0 0 0\n")
    assert '"cpu_usage":0.00,' in info(modem).text
    stat.write_text("cpu 200 0 200 1400 0 0 0 0\n")   # 800 more, 600 of them idle
    assert info(modem).json()["cpu_usage"] == 25.0
    stat.write_text("cpu 1 2 3\n")                     # too few numbers: 0, sample kept
    assert info(modem).json()["cpu_usage"] == 0.0
    stat.write_text("cpu 300 0 300 1400 0 0 0 0\n")    # all busy since the kept sample
    assert info(modem).json()["cpu_usage"] == 100.0


def test_info_sources_missing(modem, sim, device_root):
    (device_root / "proc/uptime").unlink()
    for zone in (device_root / "sys/class/thermal").iterdir():
        (zone / "temp").unlink()
    (device_root / "home/cpuinfo").write_text("Serial\t: abc\n")
    (device_root / "var/lib/connman/settings").write_text("[global]\n" + "#" * 300 +
                                                        "\nTethering.Identifier=far\n")
    r = info(modem)
    assert '"uptime":-1.00,' in r.text and '"thermal_temp":-1.00,' in r.text
    body = r.json()
    assert body["serial"] == "" and body["ssid"] == "N/A"


def test_info_hotspot_name_with_quotes_stays_valid_json(modem, sim, device_root):
    name = 'my "fast" \\ net'
    (device_root / "var/lib/connman/settings").write_text(f"Tethering.Identifier={name}\n")
    assert info(modem).json()["ssid"] == name


def test_info_on_the_second_slot(modem, sim):
    sim.control.SetDataCardState("/ril_1")
    body = info(modem).json()
    assert (body["sim_slot"], body["network_mode"]) == ("slot2", "/ril_1")
    assert (body["imsi"], body["carrier"]) == ("460110231887054", "中国电信")
    assert body["select_network_mode"] == "LTE only"


@pytest.mark.parametrize("sim", [{"DataCard": ""}], indirect=True)
def test_info_without_data_card(modem, sim):
    body = info(modem).json()
    assert body["sim_slot"] == "unknown"
    for key in ("network_mode", "signal_strength", "select_network_mode"):
        assert body[key] == "N/A"
    assert body["imei"] == "869814061372540"  # identity queries go to /ril_0


@pytest.mark.parametrize("band_type,band,technology,expected", [
    ("int32", 78, "nr", ("5G NR", "N78")),
    ("uint32", 41, "lte", ("4G LTE", "B41")),
    ("byte", 3, "lte", ("4G LTE", "B3")),
    ("none", 1, "lte", ("4G LTE", "N/A")),
])
def test_info_serving_network(modem, sim, band_type, band, technology, expected):
    sim.control.SetServingCell("/ril_0", technology, band, band_type)
    body = info(modem).json()
    assert (body["network_type"], body["network_band"]) == expected


def test_info_qos_reply_too_short_leaves_zeros(modem, sim):
    sim.control.SetAtReply("", "AT+CGEQOSRDP", "\r\n+CGEQOSRDP: 1,9\r\n\r\nOK\r\n")
    body = info(modem).json()
    assert (body["qci"], body["downlink_rate"], body["uplink_rate"]) == (0, 0, 0)


def test_info_costs_no_process(modem, sim, stubs):
    """The dashboard asks the telephony daemon in-process: no dbus-send, no shell."""
    log = modem.stubs.dir / "spawned.log"
    wrapper = "#!/bin/sh\necho \"$(basename \"$0\")\" >> " + str(log) + "\nexit 1\n"
    for name in ("sh", "dbus-send", "cat", "awk"):
        stubs.add(name, wrapper)
    assert info(modem).json()["network_band"] == "N78"
    assert not log.exists()


# --- no bus, lost bus ---------------------------------------------------------------------------

def test_without_system_bus_the_daemon_warns_and_still_serves(start_daemon, tmp_path):
    d = start_daemon(bus_address=f"unix:path={tmp_path}/nothing-here")
    assert "警告: ofono D-Bus 连接失败，部分功能可能不可用\n" in d.stderr()
    body = info(d).json()
    assert body["sim_slot"] == "unknown" and body["imei"] == ""
    reply = at(d, '{"command":"AT+CSQ"}')
    assert reply["Code"] == 1 and reply["Error"].startswith("连接系统 D-Bus 失败: ")
    assert d.get("/").status_code == 200


def test_everything_recovers_after_the_bus_restarts(modem, sim, bus):
    assert at(modem, '{"command":"AT+CSQ"}')["Code"] == 0
    sim.stop()
    bus.stop()
    bus.start()
    fresh = harness.Simulator(bus)
    try:
        assert at(modem, '{"command":"AT+CSQ"}')["Code"] == 0
        assert fresh.at_log() == ["AT+CSQ"]
        r = modem.post("/api/set_network", data='{"mode":"lte_only"}')
        assert r.json()["status"] == "success"
        body = info(modem).json()
        assert (body["sim_slot"], body["imei"]) == ("slot1", "869814061372540")
    finally:
        fresh.stop()


def test_telephony_daemon_absent_then_back(modem, sim, bus):
    sim.stop()
    reply = at(modem, '{"command":"AT+CSQ"}')
    assert reply["Code"] == 1 and "SendAtcmd" in reply["Error"]
    assert info(modem).json()["sim_slot"] == "unknown"
    fresh = harness.Simulator(bus)
    try:
        assert at(modem, '{"command":"AT+CSQ"}')["Code"] == 0
        assert info(modem).json()["sim_slot"] == "slot1"
    finally:
        fresh.stop()
