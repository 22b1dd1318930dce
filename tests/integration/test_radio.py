"""Radio tuning against the simulated modem: serving cell, bands, cell survey and cell locking."""

import json
import time

import pytest

JSON_HEADERS = {"Content-Type": "application/json", "Access-Control-Allow-Origin": "*"}


def headers_of(reply):
    return {k: reply.headers[k] for k in ("Content-Type", "Access-Control-Allow-Origin")
            if k in reply.headers}


# --- /api/current_band ------------------------------------------------------------------------

def test_current_band_nr(modem, sim):
    r = modem.get("/api/current_band")
    assert headers_of(r) == JSON_HEADERS
    data = r.json()["Data"]
    assert (data["network_type"], data["band"]) == ("5G NR", "N78")
    assert data["arfcn"] == 633984 and data["pci"] == 401
    assert data["sinr"] == 18.5
    assert '"rsrp":-85.50,' in r.text
    assert sim.at_log() == ["AT+SPENGMD=0,14,1"]


def test_current_band_lte(modem, sim):
    sim.control.SetServingCell("/ril_0", "lte", 3, "byte")
    data = modem.get("/api/current_band").json()["Data"]
    assert (data["network_type"], data["band"]) == ("4G LTE", "B3")
    assert sim.at_log() == ["AT+SPENGMD=0,6,0"]


@pytest.mark.parametrize("reply", [
    "\r\nERROR\r\n",                                                  # 100 characters or fewer
    "\r\n" + "-".join(["1234567,2,3"] * 15) + "\r\n\r\nOK\r\n",           # long, but 15 items
])
def test_current_band_defaults_on_short_replies(modem, sim, reply):
    sim.control.SetAtReply("", "AT+SPENGMD=0,14,1", reply)
    assert modem.get("/api/current_band").text == (
        '{"Code":0,"Error":"","Data":{"network_type":"N/A","band":"N/A","arfcn":0,"pci":0,'
        '"rsrp":0.00,"rsrq":0.00,"sinr":0.00}}')


def test_current_band_is_lte_when_the_telephony_daemon_cannot_say(modem, sim):
    sim.control.FailNext("org.ofono.NetworkMonitor.GetServingCellInformation",
                         "org.ofono.Error.Failed", "no")
    modem.get("/api/current_band")
    assert sim.at_log() == ["AT+SPENGMD=0,6,0"]


def test_current_band_method_check(modem):
    assert modem.post("/api/current_band").status_code == 405


# --- bands --------------------------------------------------------------------------------------

def locked(body):
    return sorted(b["name"] for group in body.values() for b in group if b["locked"])


def test_bands_reads_both_masks(modem, sim):
    sim.control.SetAtReply("", "AT+SPLBAND=0", "\r\n+SPLBAND: 0,256,0,5,0\r\n\r\nOK\r\n")
    sim.control.SetAtReply("", "AT+SPLBAND=3", "\r\n+SPLBAND: 1,0,384,0\r\n\r\nOK\r\n")
    r = modem.get("/api/bands")
    assert headers_of(r) == JSON_HEADERS
    body = r.json()
    assert list(body) == ["4G_TDD", "4G_FDD", "5G"]
    assert [len(body[k]) for k in body] == [5, 4, 7]
    assert locked(body) == sorted(["TDD_41", "FDD_01", "FDD_03", "N01", "N77", "N78"])
    assert body["4G_TDD"][0] == {"name": "TDD_34", "label": "B34", "locked": False}
    assert sim.at_log() == ["AT+SPLBAND=0", "AT+SPLBAND=3"]


def test_bands_unreadable_replies_mean_unrestricted(modem, sim):
    sim.control.SetAtReply("", "AT+SPLBAND=0", "\r\nERROR\r\n")
    sim.control.QueueAtError("", "AT+SPLBAND=3", "org.ofono.Error.Failed", "no", 2)
    r = modem.get("/api/bands")
    assert r.status_code == 200 and locked(r.json()) == []


@pytest.mark.parametrize("body,sets", [
    ('{"bands":["TDD_41","N78","N41"]}', ["AT+SPLBAND=1,0,256,0,0,0", "AT+SPLBAND=2,0,0,272,0"]),
    ('{"bands":["FDD_01","FDD_03","TDD_38"]}', ["AT+SPLBAND=1,0,32,0,5,0"]),
    ('{"bands":["N28","N28"]}', ["AT+SPLBAND=2,512,0,0,0"]),
    ('{"bands":[]}', []),
    ('{"bands":["tdd_41"]}', []),
    ('{"bands":[41,"N78"]}', ["AT+SPLBAND=2,0,0,256,0"]),
    ("not json at all", []),
])
def test_lock_bands_sends_the_sequence(modem, sim, body, sets):
    started = time.monotonic()
    r = modem.post("/api/lock_bands", data=body)
    elapsed = time.monotonic() - started
    assert (r.status_code, r.json()) == (200, {"success": True, "message": "频段锁定成功"})
    assert headers_of(r) == JSON_HEADERS
    expected = ["AT+SFUN=5", "AT+SPLBAND=2,0,0,0,0", *sets, "AT+SFUN=4", "AT+CGACT=0,1"]
    assert sim.at_log() == expected
    assert elapsed >= 0.3 * (len(expected) - 1) - 0.05


def test_lock_bands_round_trip_and_get_locks_too(modem, sim):
    modem.get("/api/lock_bands", params=None, data='{"bands":["TDD_41","FDD_03","N78"]}')
    assert locked(modem.get("/api/bands").json()) == ["FDD_03", "N78", "TDD_41"]
    modem.post("/api/unlock_bands")
    assert locked(modem.get("/api/bands").json()) == []


def test_band_names_past_32_or_too_long_are_not_taken(modem, sim):
    names = ["X%d" % i for i in range(32)] + ["N78"]
    modem.post("/api/lock_bands", data=json.dumps({"bands": names}))
    assert "AT+SPLBAND=2,0,0,256,0" not in sim.at_log()
    sim.control.ClearLogs()
    modem.post("/api/lock_bands", data=json.dumps({"bands": ["N" * 40, "N78"]}))
    assert "AT+SPLBAND=2,0,0,256,0" in sim.at_log()


@pytest.mark.parametrize("path", ["/api/lock_bands", "/api/unlock_bands"])
def test_radio_off_failure_sends_nothing_else(modem, sim, path):
    sim.control.QueueAtError("", "AT+SFUN=5", "org.ofono.Error.Failed", "radio stuck", 1)
    r = modem.post(path, data='{"bands":["N78"]}')
    assert r.status_code == 500
    assert r.content == '{"error":"关闭设备失败"}'.encode()
    assert "Content-Type" not in r.headers
    assert r.headers["Access-Control-Allow-Origin"] == "*"
    assert sim.at_log() == ["AT+SFUN=5"]


def test_unlock_bands_sequence(modem, sim):
    r = modem.post("/api/unlock_bands")
    assert r.json() == {"success": True, "message": "频段解锁成功"}
    assert sim.at_log() == ["AT+SFUN=5", "AT+SPLBAND=1,0,0,0,0,0", "AT+SPLBAND=2,0,0,0,0",
                            "AT+SFUN=4", "AT+CGACT=0,1"]


@pytest.mark.parametrize("path", ["/api/bands", "/api/lock_bands", "/api/unlock_bands",
                                  "/api/cells", "/api/lock_cell", "/api/unlock_cell"])
def test_radio_preflights_send_nothing(modem, sim, path):
    r = modem.request("OPTIONS", path)
    assert r.status_code == 200 and r.content == b""
    assert r.headers["Access-Control-Allow-Methods"] == "GET, POST, OPTIONS"
    assert sim.at_log() == []


# --- cells --------------------------------------------------------------------------------------

def test_cells_nr_serving_first_then_neighbours(modem, sim):
    r = modem.get("/api/cells")
    body = r.json()
    assert body["Code"] == 0
    cells = body["Data"]
    assert cells[0]["isServing"] is True and cells[0]["band"] == "N78"
    assert [(c["band"], c["arfcn"], c["pci"]) for c in cells[1:]] == [
        ("N78", 633984, 402), ("N78", 633984, 188), ("N1", 428000, 77)]
    assert all(c["rat"] == "5G" for c in cells)
    assert sim.at_log() == ["AT+SPENGMD=0,14,1", "AT+SPENGMD=0,14,2"]


def test_cells_nr_neighbour_with_zero_arfcn_left_out(modem, sim):
    sim.control.SetAtReply("", "AT+SPENGMD=0,14,1", "\r\nERROR\r\n")
    sim.control.SetAtReply("", "AT+SPENGMD=0,14,2",
                           "\r\n78,41-520,0-101,202--950,-960--110,-120-150,30\r\n\r\nOK\r\n")
    r = modem.get("/api/cells")
    assert r.text == ('{"Code":0,"Error":"","Data":[{"rat":"5G","band":"N78","arfcn":520,"pci":101,'
                      '"rsrp":-9.50,"rsrq":-1.10,"sinr":1.50,"isServing":false}]}')


def test_cells_lte_with_many_neighbours_stays_valid_json(modem, sim):
    sim.control.SetServingCell("/ril_0", "lte", 3, "int32")
    row = "{n},{p},-9500,-1100,0,0,1200,0,0,0,0,0,3,0"
    reply = "-".join(row.format(n=1650 + i, p=i + 1) for i in range(70))
    sim.control.SetAtReply("", "AT+SPENGMD=0,6,6", "\r\n" + reply + "\r\n\r\nOK\r\n")
    cells = modem.get("/api/cells").json()["Data"]
    assert cells[0]["isServing"] and cells[0]["rat"] == "4G"
    assert len(cells) == 1 + 64   # at most 64 items are read
    assert cells[-1] == {"rat": "4G", "band": "B3", "arfcn": 1650 + 63, "pci": 64,
                         "rsrp": -95.0, "rsrq": -11.0, "sinr": 12.0, "isServing": False}


def test_cells_survey_with_no_answers_is_an_empty_list(modem, sim):
    sim.control.QueueAtError("", "", "org.ofono.Error.Failed", "no", 4)
    assert modem.get("/api/cells").text == '{"Code":0,"Error":"","Data":[]}'


# --- cell locking -------------------------------------------------------------------------------

@pytest.mark.parametrize("body,forced", [
    ('{"technology":"NR","arfcn":"633984","pci":"401"}', "AT+SPFORCEFRQ=16,2,633984,401"),
    ('{"technology":"lte","arfcn":"1650","pci":"123"}', "AT+SPFORCEFRQ=12,2,1650,123"),
    ('{"technology":"nr5","arfcn":"1","pci":"2"}', "AT+SPFORCEFRQ=16,2,1,2"),
    ('{"technology":"Nr","arfcn":"1","pci":"2"}', "AT+SPFORCEFRQ=12,2,1,2"),
    ('{"technology":"NR","arfcn":633984,"pci":"401"}', "AT+SPFORCEFRQ=16,2,,401"),
    ('{"technology":"NR","arfcn":"6;AT+CFUN=0","pci":"401"}', "AT+SPFORCEFRQ=16,2,,401"),
    ('{"technology":"NR","arfcn":"1","pci":"' + "1" * 32 + '"}', "AT+SPFORCEFRQ=16,2,1,"),
])
def test_lock_cell_sequence(modem, sim, body, forced):
    started = time.monotonic()
    r = modem.post("/api/lock_cell", data=body)
    assert time.monotonic() - started >= 1.45
    assert r.json() == {"Code": 0, "Error": "", "Data": {"success": True, "message": "小区锁定成功"}}
    assert sim.at_log() == ["AT+SFUN=5", "AT+SPFORCEFRQ=12,0", "AT+SPFORCEFRQ=16,0", forced,
                            "AT+SFUN=4", "AT+CGACT=0,1"]


def test_lock_then_unlock_cell(modem, sim):
    modem.get("/api/lock_cell", data='{"technology":"NR","arfcn":"633984","pci":"401"}')
    assert sim.state()["NrCellLock"] == "633984,401"
    r = modem.post("/api/unlock_cell")
    assert r.json() == {"Code": 0, "Error": "", "Data": {"success": True, "message": "小区解锁成功"}}
    assert sim.state()["NrCellLock"] == ""
    assert sim.at_log()[-5:] == ["AT+SFUN=5", "AT+SPFORCEFRQ=12,0", "AT+SPFORCEFRQ=16,0",
                                 "AT+SFUN=4", "AT+CGACT=0,1"]
