"""The service spine: start-up and stop, routing, reply conventions, static files, power control."""

import signal
import socket
import time

import pytest

import harness

JSON_HEADERS = {"Content-Type": "application/json", "Access-Control-Allow-Origin": "*"}
PLAIN_JSON = {"Content-Type": "application/json"}
PREFLIGHT_GET_POST = {
    "Access-Control-Allow-Origin": "*",
    "Access-Control-Allow-Methods": "GET, POST, OPTIONS",
    "Access-Control-Allow-Headers": "Content-Type",
}
STATIC = {"Cache-Control": "max-age=3600", "Access-Control-Allow-Origin": "*"}
LIBRARY_HEADERS = {"Date", "Content-Length", "Connection", "Keep-Alive"}


def own_headers(reply):
    """The headers the daemon chose, without those the HTTP library adds to every reply."""
    return {k: v for k, v in reply.headers.items() if k not in LIBRARY_HEADERS}


def raw_request(port, data: bytes, timeout=5.0) -> bytes:
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(data)
        chunks = []
        try:
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                chunks.append(chunk)
        except socket.timeout:
            pass
        return b"".join(chunks)


# --- start-up and stop -----------------------------------------------------------------------

def test_sigterm_and_sigint_end_the_daemon_with_status_zero(start_daemon):
    for signum in (signal.SIGTERM, signal.SIGINT):
        d = start_daemon()
        started = time.monotonic()
        assert d.signal(signum) == 0, d.stderr()
        assert time.monotonic() - started < 2
        assert d.stderr() == ""


def test_port_taken_reports_failure_after_the_clock_set(start_daemon, stubs):
    with socket.socket() as taken:
        taken.bind(("0.0.0.0", 0))
        taken.listen()
        d = start_daemon(port=taken.getsockname()[1], wait=False)
        assert d.proc.wait(10) == 1
    assert d.stderr() == "服务器启动失败\n"
    # The background clock set was started before the listener was tried.
    assert stubs.wait_for_call("ntpdate") == [["ntp.aliyun.com"]]


@pytest.mark.parametrize("port_text", ["abc", "70000", "", "66x"])
def test_a_port_text_that_is_no_port_ends_with_status_one(start_daemon, port_text):
    d = start_daemon(args=[port_text], wait=False)
    assert d.proc.wait(10) == 1
    assert d.stderr() == "服务器启动失败\n"


def test_port_from_first_argument_and_further_arguments_ignored(start_daemon):
    port = harness.free_port()
    d = start_daemon(port=port, args=[str(port), "1"])
    assert d.get("/api/nothing").status_code == 404


def test_default_port_is_6677(start_daemon):
    with socket.socket() as probe:
        try:
            probe.bind(("0.0.0.0", 6677))
        except OSError:
            pytest.skip("port 6677 is in use on this machine")
    d = start_daemon(port=6677, args=[])
    assert d.get("/api/nothing").status_code == 404


# --- routing and reply conventions ----------------------------------------------------------

@pytest.mark.parametrize("path", [
    "/api/", "/api/nothing", "/api/clear_cache/", "/api/Clear_cache", "/api/sms/a/b",
])
def test_unknown_api_paths_get_the_json_404(daemon, path):
    r = daemon.post(path)
    assert r.status_code == 404
    assert r.content == b'{"error":"Endpoint not found"}'
    assert own_headers(r) == PLAIN_JSON


def test_method_check_preflight_and_405(daemon):
    r = daemon.request("OPTIONS", "/api/clear_cache")
    assert r.status_code == 200 and r.content == b""
    assert own_headers(r) == PREFLIGHT_GET_POST

    for method in ("GET", "PUT", "DELETE"):
        r = daemon.request(method, "/api/device_control")
        assert r.status_code == 405
        assert r.content == b'{"error":"Method not allowed"}'
        assert own_headers(r) == PLAIN_JSON
    # The method compares case for case (the HTTP client would upper-case it).
    reply = raw_request(daemon.port, b"post /api/device_control HTTP/1.1\r\nHost: x\r\n"
                                     b"Connection: close\r\n\r\n")
    assert reply.startswith(b"HTTP/1.1 405") and reply.endswith(b'{"error":"Method not allowed"}')


def test_query_string_is_not_part_of_the_path(daemon, stubs):
    r = daemon.post("/api/clear_cache?x=1&y=/api/nothing")
    assert r.status_code == 200


def test_oversized_bodies_get_413(daemon):
    big = b"x" * (3 * 1024 * 1024 + 1)
    r = daemon.post("/api/device_control", data=big)
    assert r.status_code == 413
    assert r.json() == {"error": "Request body too large"}

    def chunks():  # no Content-Length: the limit is found while reading
        for _ in range(4):
            yield b"y" * (1024 * 1024)
    r = daemon.post("/api/device_control", data=chunks())
    assert r.status_code == 413

    # Exactly at the limit is still served.
    r = daemon.post("/api/device_control", data=b'{"action":"none"}'.ljust(3 * 1024 * 1024))
    assert r.status_code == 400


def test_malformed_requests_leave_the_daemon_serving_without_leaking(daemon):
    garbage = [
        b"\x00\x01\x02\r\n\r\n",
        b"GET\r\n\r\n",
        b"GET / HTTP/9.9\r\n\r\n",
        b"POST /api/device_control HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n",
        b"POST /api/device_control HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc",
        b"POST /api/device_control HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
        b"GET /" + b"a" * 70000 + b" HTTP/1.1\r\nHost: x\r\n\r\n",
        b"GET / HTTP/1.1\r\nHost: x\r\nX: " + b"b" * 70000 + b"\r\n\r\n",
    ]
    daemon.get("/api/nothing")
    before = daemon.open_fds()
    for data in garbage * 2:
        raw_request(daemon.port, data, timeout=0.5)
    assert daemon.get("/api/nothing").status_code == 404
    time.sleep(0.2)
    assert daemon.open_fds() <= before


# --- static web UI --------------------------------------------------------------------------

def test_single_page_fallback_and_files(daemon, workdir):
    index = (workdir / "dist/index.html").read_bytes()
    (workdir / "dist/assets").mkdir()
    (workdir / "dist/assets/app.js").write_text("console.log(1)")
    for path in ("/", "/sms/inbox", "/api", "/settings/"):
        r = daemon.get(path)
        assert r.status_code == 200 and r.content == index, path
        assert r.headers["Content-Type"] == "text/html; charset=utf-8"
        assert {k: r.headers[k] for k in STATIC} == STATIC

    r = daemon.get("/assets/app.js")
    assert r.status_code == 200 and r.content == b"console.log(1)"
    assert r.headers["Content-Type"].startswith("text/javascript")
    assert {k: r.headers[k] for k in STATIC} == STATIC

    r = daemon.get("/assets/missing.js")
    assert r.status_code == 404
    assert {k: r.headers[k] for k in STATIC} == STATIC

    # Any method gets the file.
    assert daemon.post("/sms/inbox").content == index


def test_cached_file_answers_304(daemon):
    r = daemon.get("/index.html")
    again = daemon.get("/index.html", headers={"If-None-Match": r.headers["ETag"]})
    assert again.status_code == 304 and again.content == b""


@pytest.mark.parametrize("path", [
    "/../secret.txt",
    "/%2e%2e/secret.txt",
    "/%2E%2E/%2e%2e/secret.txt",
    "/..%2fsecret.txt",
    "/link/secret.txt",
    "/outside.txt",
])
def test_nothing_outside_dist_is_served(daemon, workdir, path):
    (workdir / "secret.txt").write_text("SECRET")
    (workdir / "dist/link").symlink_to(workdir)
    (workdir / "dist/outside.txt").symlink_to(workdir / "secret.txt")
    reply = raw_request(daemon.port, f"GET {path} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n".encode())
    assert reply.startswith(b"HTTP/1.1 404"), reply[:80]
    assert b"SECRET" not in reply


def test_missing_index_gives_not_found(daemon, workdir):
    (workdir / "dist/index.html").unlink()
    assert daemon.get("/").status_code == 404


# --- device power control -------------------------------------------------------------------

@pytest.mark.parametrize("action,program,message", [
    ("reboot", "reboot", "Reboot command sent"),
    ("poweroff", "poweroff", "Poweroff command sent"),
])
def test_power_actions_reply_first_then_run_once(daemon, stubs, action, program, message):
    stubs.set(program, sleep=1.5)  # a program that takes its time must not hold the reply
    started = time.monotonic()
    r = daemon.post("/api/device_control", data=f'{{"action":"{action}"}}')
    assert time.monotonic() - started < 1.0
    assert r.status_code == 200
    assert r.content == f'{{"status":"success","message":"{message}"}}'.encode()
    assert own_headers(r) == JSON_HEADERS
    assert stubs.wait_for_call(program) == [[]]
    time.sleep(1.7)
    assert stubs.calls(program) == [[]]
    assert stubs.calls("reboot" if program == "poweroff" else "poweroff") == []


def test_power_action_failure_is_not_reported(daemon, stubs):
    stubs.set("reboot", exit=1)
    r = daemon.post("/api/device_control", json={"action": "reboot"})
    assert r.status_code == 200
    assert stubs.wait_for_call("reboot") == [[]]


@pytest.mark.parametrize("body,error", [
    ("", "Action parameter is required"),
    ("{}", "Action parameter is required"),
    ('{"action":""}', "Action parameter is required"),
    ('{"action":1}', "Action parameter is required"),
    ('{"action":"Reboot"}', "Invalid action. Must be 'reboot' or 'poweroff'"),
    ('{"action":"reboot' + "x" * 40 + '"}', "Invalid action. Must be 'reboot' or 'poweroff'"),
    ('{"action":"reboot\\u0000"}', "Invalid action. Must be 'reboot' or 'poweroff'"),
    ('{"action":"reboot;poweroff"}', "Invalid action. Must be 'reboot' or 'poweroff'"),
])
def test_device_control_rejects_bad_actions(daemon, stubs, body, error):
    r = daemon.post("/api/device_control", data=body)
    assert r.status_code == 400
    assert r.json() == {"error": error}
    assert own_headers(r) == JSON_HEADERS
    time.sleep(0.1)
    assert stubs.calls("reboot") == [] and stubs.calls("poweroff") == []


def test_clear_cache_syncs_then_drops(daemon, stubs, device_root):
    r = daemon.post("/api/clear_cache")
    assert r.status_code == 200
    assert r.content == b'{"status":"success","message":"Cache cleared successfully"}'
    assert own_headers(r) == JSON_HEADERS
    assert stubs.calls("sync") == [[]]
    assert (device_root / "proc/sys/vm/drop_caches").read_text().strip() == "3"


def test_clear_cache_failure_still_syncs(daemon, stubs, device_root):
    (device_root / "proc/sys/vm/drop_caches").unlink()
    (device_root / "proc/sys/vm").rmdir()
    r = daemon.post("/api/clear_cache")
    assert r.status_code == 500
    assert r.content == b'{"error":"Failed to clear cache"}'
    assert stubs.calls("sync") == [[]]
