"""Software update: version, upload, download, extract, install, check; reboot only through a stub."""

import io
import json
import sqlite3
import time
import zipfile

import pytest

from harness import HookServer, wait_until


def make_zip(files):
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w") as z:
        for name, text in files.items():
            z.writestr(name, text)
    return data.getvalue()


def install_script(marker, status=0, output="installing"):
    return f"#!/bin/sh\nprintf '%s\\n' '{output}'\necho done > '{marker}'\nexit {status}\n"


@pytest.fixture
def files():
    """A local HTTP server on 127.0.0.1 that serves whatever the test puts in `content`."""
    import http.server
    import threading
    content = {}

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            body = content.get(self.path)
            self.send_response(200 if body is not None else 404)
            body = body if body is not None else b"no such file"
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    server.content = content
    server.url = f"http://127.0.0.1:{server.server_address[1]}"
    yield server
    server.shutdown()
    server.server_close()


def tmp_files(device_root):
    return device_root / "tmp/update.zip", device_root / "tmp/update"


def test_version_any_method(daemon):
    for method in ("GET", "POST"):
        assert daemon.request(method, "/api/update/version").json() == {"version": "1.1.0"}
    r = daemon.request("OPTIONS", "/api/update/version")
    assert r.headers["Access-Control-Allow-Methods"] == "GET, OPTIONS"


def test_upload_extract_install_then_reboot_after_the_reply(daemon, device_root, stubs, tmp_path):
    marker = tmp_path / "installed"
    package = make_zip({"install.sh": install_script(marker), "payload/app.bin": "x" * 100})
    r = daemon.post("/api/update/upload", data={"note": "a text field first"},
                    files={"package": ("update.zip", package, "application/zip")})
    assert r.json() == {"status": "success", "message": "上传成功", "size": len(package)}
    zip_path, unpack = tmp_files(device_root)
    assert zip_path.read_bytes() == package

    assert daemon.post("/api/update/extract").json() == {"status": "success", "message": "解压成功"}
    assert (unpack / "payload/app.bin").read_text() == "x" * 100

    stubs.set("reboot", sleep=0)
    started = time.monotonic()
    r = daemon.post("/api/update/install")
    assert time.monotonic() - started < 1.5   # the reply does not wait for the 2-second pause
    assert r.json() == {"status": "success", "message": "安装成功，正在重启...", "output": "installing"}
    assert marker.read_text() == "done\n"
    assert stubs.calls("reboot") == []
    assert stubs.wait_for_call("reboot", timeout=5) == [[]]
    assert time.monotonic() - started >= 2


def test_failed_or_missing_install_script_does_not_reboot(daemon, device_root, stubs, tmp_path):
    r = daemon.post("/api/update/install")
    assert (r.status_code, r.json()) == (500, {"error": "安装失败", "output": "安装脚本不存在"})
    daemon.post("/api/update/upload", files={"f": ("u.zip", make_zip(
        {"install.sh": install_script(tmp_path / "m", status=3, output='"bad" \\ news')}))})
    daemon.post("/api/update/extract")
    r = daemon.post("/api/update/install")
    assert (r.status_code, r.json()) == (500, {"error": "安装失败", "output": '"bad" \\ news'})
    time.sleep(2.5)
    assert stubs.calls("reboot") == []


@pytest.mark.parametrize("kwargs", [
    {"data": "not multipart"},
    {"data": {"only": "text"}},
    {"data": b"--x\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.zip\"\r\n\r\ntrunc",
     "headers": {"Content-Type": "multipart/form-data; boundary=x"}},
])
def test_upload_without_a_file_part_touches_nothing(daemon, device_root, kwargs):
    zip_path, _ = tmp_files(device_root)
    zip_path.write_bytes(b"previous")
    r = daemon.post("/api/update/upload", **kwargs)
    assert (r.status_code, r.json()) == (400, {"error": "未找到上传文件"})
    assert zip_path.read_bytes() == b"previous"


def test_upload_over_the_limit_is_413(daemon):
    r = daemon.post("/api/update/upload", files={"f": ("big.zip", b"z" * (3 * 1024 * 1024 + 10))})
    assert r.status_code == 413


def test_zip_paths_that_climb_out_stay_inside(daemon, device_root):
    package = make_zip({"../../escaped.txt": "out", "/abs.txt": "abs", "ok.txt": "in"})
    daemon.post("/api/update/upload", files={"f": ("u.zip", package)})
    daemon.post("/api/update/extract")
    assert not (device_root / "escaped.txt").exists() and not (device_root.parent / "escaped.txt").exists()
    assert not (device_root / "tmp/escaped.txt").exists()
    assert (device_root / "tmp/update/ok.txt").read_text() == "in"


def test_extract_without_package_or_with_garbage(daemon, device_root, stubs):
    stubs.set("busybox", exit=1)   # the fallback unpacker fails too
    assert daemon.post("/api/update/extract").json() == {"error": "解压失败"}
    tmp_files(device_root)[0].write_bytes(b"not a zip")
    r = daemon.post("/api/update/extract")
    assert (r.status_code, r.json()) == (500, {"error": "解压失败"})


def test_download(daemon, device_root, files):
    package = make_zip({"install.sh": "exit 0\n"})
    files.content["/pkg.zip"] = package
    r = daemon.post("/api/update/download", json={"url": files.url + "/pkg.zip"})
    assert r.json() == {"status": "success", "message": "下载成功"}
    assert tmp_files(device_root)[0].read_bytes() == package

    assert daemon.post("/api/update/download", json={}).status_code == 400
    assert daemon.post("/api/update/download", json={"url": ""}).json() == {"error": "URL参数不能为空"}
    r = daemon.post("/api/update/download", json={"url": "http://127.0.0.1:1/none.zip"})
    assert (r.status_code, r.json()) == (500, {"error": "下载失败"})


@pytest.mark.parametrize("url", ["-o/tmp/x", "--output=/tmp/x", "file:///etc/passwd", "@/etc/passwd"])
def test_download_url_is_only_ever_a_web_url(daemon, device_root, url):
    r = daemon.post("/api/update/download", json={"url": url})
    assert (r.status_code, r.json()) == (500, {"error": "下载失败"})
    zip_path = tmp_files(device_root)[0]
    assert not zip_path.exists() or b"root:" not in zip_path.read_bytes()


def set_manifest_url(workdir, url):
    with sqlite3.connect(workdir / "6677.db") as db:
        db.execute("INSERT OR REPLACE INTO config (key, value) VALUES ('update_manifest_url', ?)", (url,))


@pytest.mark.parametrize("manifest,status,expect", [
    ({"version": "1.10.0", "url": "https://x/p.zip", "changelog": "line1\nline \"two\"",
      "size": 1234, "required": False}, 200,
     {"current_version": "1.1.0", "latest_version": "1.10.0", "has_update": True,
      "url": "https://x/p.zip", "changelog": "line1\nline \"two\"", "size": 1234, "required": False}),
    ({"version": "1.0.9", "url": "u", "changelog": "required: true", "size": 1, "required": False},
     200, {"has_update": False, "required": False}),
    ({"version": "1.1.0", "required": True}, 200, {"has_update": False, "required": True}),
    ({"version": "v" * 35}, 500, {"error": "检查版本失败"}),
    ({"url": "no version"}, 500, {"error": "检查版本失败"}),
    ("not json at all", 500, {"error": "检查版本失败"}),
])
def test_check_reads_the_manifest(daemon, workdir, files, manifest, status, expect):
    files.content["/manifest.json"] = (manifest if isinstance(manifest, str)
                                       else json.dumps(manifest)).encode()
    set_manifest_url(workdir, files.url + "/manifest.json")
    r = daemon.get("/api/update/check")
    assert r.status_code == status
    body = r.json()
    assert {k: body.get(k) for k in expect} == expect


def test_check_without_reachable_manifest(daemon, workdir):
    set_manifest_url(workdir, "http://127.0.0.1:1/manifest.json")
    r = daemon.post("/api/update/check")
    assert (r.status_code, r.json()) == (500, {"error": "检查版本失败"})
