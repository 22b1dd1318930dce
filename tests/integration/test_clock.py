"""Clock reading and NTP setting, with logging stand-ins for ntpdate and hwclock."""

import time

import pytest

SERVERS = ["ntp.aliyun.com", "ntp.tencent.com", "pool.ntp.org"]


def test_get_time_any_method(start_daemon):
    d = start_daemon(env={"TZ": "Asia/Shanghai"})
    for method in ("GET", "POST"):
        before = int(time.time())
        body = d.request(method, "/api/get/time").json()
        assert body["Code"] == 0
        data = body["Data"]
        assert before <= data["timestamp"] <= int(time.time()) + 1
        local = time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(data["timestamp"] + 8 * 3600))
        assert data["datetime"] == local
        assert data["date"] + " " + data["time"] == data["datetime"]


@pytest.mark.parametrize("fail_first,server", [(0, SERVERS[0]), (1, SERVERS[1]), (2, SERVERS[2])])
def test_set_time_tries_servers_in_order(daemon, stubs, fail_first, server):
    stubs.wait_for_call("ntpdate")   # the clock set at start-up
    stubs.add("ntpdate", stubs.dir.joinpath("ntpdate").read_text().replace(
        'exit 0\n', f'[ $(grep -c . "$dir/ntpdate.log") -le {fail_first + 1} ] && exit 1\nexit 0\n'))
    r = daemon.get("/api/set/time")
    assert r.status_code == 200
    assert r.json() == {"Code": 0, "Data": "NTP同步成功", "server": server}
    assert stubs.calls("ntpdate")[1:] == [[s] for s in SERVERS[:fail_first + 1]]
    assert stubs.calls("hwclock") == [["-w"]]


def test_set_time_all_servers_failing_leaves_the_hardware_clock(daemon, stubs):
    stubs.wait_for_call("ntpdate")
    stubs.set("ntpdate", exit=1)
    r = daemon.post("/api/set/time")
    assert (r.status_code, r.json()) == (500, {"Code": 1, "Error": "所有NTP服务器同步失败"})
    assert stubs.calls("ntpdate")[1:] == [[s] for s in SERVERS]
    assert stubs.calls("hwclock") == []


def test_clock_preflight(daemon, stubs):
    r = daemon.request("OPTIONS", "/api/set/time")
    assert r.status_code == 200 and r.headers["Access-Control-Allow-Methods"] == "GET, POST, OPTIONS"
    time.sleep(0.2)
    assert len(stubs.calls("ntpdate")) <= 1
