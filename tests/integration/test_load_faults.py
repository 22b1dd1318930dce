"""Load and fault tests: many clients, slow clients, the telephony daemon dying mid-request,
sqlite3 missing, a read-only database, a full disk. Loopback only, bounded in time."""

import json
import os
import shutil
import socket
import subprocess
import tempfile
import threading
import time
from pathlib import Path

import pytest
import requests

import harness
from harness import wait_until


def test_200_keep_alive_clients_for_10_seconds(daemon):
    daemon.get("/api/sms/config")
    fds_before = daemon.open_fds()
    stop_at = time.monotonic() + 10
    failures, counts = [], []

    def client():
        session = requests.Session()
        done = 0
        try:
            while True:   # every client is served at least once, however late it starts
                r = session.get(daemon.url + "/api/sms/config", timeout=10)
                if r.status_code != 200 or r.json() != {"max_count": 50, "max_sent_count": 10}:
                    failures.append(r.text)
                done += 1
                if time.monotonic() > stop_at:
                    break
        except Exception as e:   # noqa: BLE001 - any failure counts
            failures.append(repr(e))
        finally:
            session.close()
            counts.append(done)

    workers = [threading.Thread(target=client) for _ in range(200)]
    for w in workers:
        w.start()
    for w in workers:
        w.join(30)
    assert failures == []
    assert len(counts) == 200 and min(counts) > 0
    assert wait_until(lambda: daemon.open_fds() <= fds_before, timeout=5)
    assert daemon.proc.poll() is None


def test_slow_clients_do_not_keep_others_out(daemon):
    slow = []
    for _ in range(100):
        s = socket.create_connection(("127.0.0.1", daemon.port))
        s.sendall(b"GET /api/sms/config HTTP/1.1\r\nHost: x\r\n")   # never finishes its headers
        slow.append(s)
    try:
        for _ in range(20):
            assert daemon.get("/api/sms/config", timeout=5).status_code == 200
        # The library closes connections that stay silent past their time-out.
        s = slow[0]
        s.settimeout(40)
        assert s.recv(1) == b""
    finally:
        for s in slow:
            s.close()


def test_telephony_daemon_killed_mid_request(modem, sim, bus):
    sim.control.SetAtDelay(3.0)
    result = {}

    def ask():
        result["reply"] = modem.post("/api/at", data='{"command":"AT+CSQ"}', timeout=30).json()

    worker = threading.Thread(target=ask)
    worker.start()
    time.sleep(0.5)
    sim.proc.kill()
    sim.proc.wait(5)
    worker.join(30)
    assert result["reply"]["Code"] == 1 and result["reply"]["Data"] is None
    fresh = harness.Simulator(bus)
    try:
        assert modem.post("/api/at", data='{"command":"AT+CSQ"}').json()["Code"] == 0
        fresh.emit_sms("still receiving", sender="+1")
        assert wait_until(lambda: modem.get("/api/sms").json())[0]["content"] == "still receiving"
    finally:
        fresh.stop()


def test_sqlite3_missing_then_back(sim, stubs, start_daemon, workdir):
    stubs.add("sqlite3", "#!/bin/sh\nexit 127\n")
    d = start_daemon()
    assert d.get("/api/sms").text == "[]"
    assert d.get("/api/sms/webhook").json()["platform"] == "pushplus"
    r = d.post("/api/sms/send", json={"recipient": "+1", "content": "x"})
    assert (r.status_code, r.json()) == (500, {"error": "短信发送失败"})   # the service could not start
    r = d.post("/api/sms/webhook", json={"enabled": True, "url": "http://127.0.0.1:1/"})
    assert (r.status_code, r.json()) == (500, {"error": "保存配置失败"})
    d.stop()
    (stubs.dir / "sqlite3").unlink()
    again = start_daemon()
    sim.emit_sms("after the fault", sender="+1")
    assert wait_until(lambda: again.get("/api/sms").json())[0]["content"] == "after the fault"


def test_read_only_database_gives_defined_replies(start_daemon, workdir):
    if os.geteuid() != 0:
        pytest.skip("needs root to drop to another user")
    # File permissions do not stop root: the daemon runs as nobody for this test.
    base = Path(tempfile.mkdtemp(prefix="cellgate-ro-"))
    try:
        work = harness.prepare_workdir(base / "work")
        subprocess.run(["sqlite3", str(work / "6677.db"),
                        "CREATE TABLE config (key TEXT PRIMARY KEY, value TEXT);"], check=True)
        for path in (base, work, *work.rglob("*")):
            os.chown(path, 65534, 65534)
        base.chmod(0o755)
        (work / "6677.db").chmod(0o444)
        work.chmod(0o555)
        d = start_daemon(workdir_override=work, user=65534)
        r = d.post("/api/sms/webhook", json={"enabled": True, "url": "http://127.0.0.1:1/"})
        assert (r.status_code, r.json()) == (500, {"error": "保存配置失败"})
        assert d.get("/api/sms/webhook").json()["url"] == ""
        assert d.get("/api/sms").text == "[]"
        d.stop()
    finally:
        shutil.rmtree(base, ignore_errors=True)


def test_full_disk_then_space_again(sim, start_daemon, tmp_path):
    mount = tmp_path / "small"
    mount.mkdir()
    if os.geteuid() != 0 or subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs",
                                            str(mount)], capture_output=True).returncode != 0:
        pytest.skip("needs root and tmpfs mounts")
    try:
        work = harness.prepare_workdir(mount / "work")
        d = start_daemon(workdir_override=work)
        sim.emit_sms("before", sender="+1")
        assert wait_until(lambda: d.get("/api/sms").json())
        filler = mount / "filler"
        subprocess.run(["dd", "if=/dev/zero", f"of={filler}", "bs=64k"], capture_output=True)
        for i in range(5):
            sim.emit_sms("x" * 1000 + str(i), sender="+1")
        r = d.post("/api/sms/webhook", json={"enabled": True, "url": "http://127.0.0.1:1/",
                                             "body": "y" * 2000})
        assert r.status_code in (200, 500)
        time.sleep(1)
        assert d.get("/api/sms").status_code == 200
        filler.unlink()
        sim.emit_sms("after", sender="+1")
        assert wait_until(lambda: d.get("/api/sms").json()[0]["content"] == "after")
        d.stop()
        check = subprocess.run(["sqlite3", str(work / "6677.db"), "PRAGMA integrity_check;"],
                               capture_output=True, text=True)
        assert check.stdout.strip() == "ok"
    finally:
        subprocess.run(["umount", "-l", str(mount)], capture_output=True)
