"""Pieces the integration tests share: a fake device root, logging stubs for every program that
changes the machine, a private system bus, and the daemon itself on a free port.

Nothing here touches the machine: the stubs stand first on PATH, device files live under a
temporary CELLGATE_ROOT, and the system bus is a private dbus-daemon."""

import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
from pathlib import Path

import dbus
import dbus.bus
import requests

SOURCE = Path(os.environ.get("CELLGATE_SOURCE", Path(__file__).resolve().parents[2]))
SIM_TEMPLATE = SOURCE / "tests" / "sim" / "ofono_sim.py"
sys_path_sim = str(SOURCE / "tests" / "sim")
BINARY = Path(os.environ.get("CELLGATE_BIN", SOURCE / "build-test" / "cellgate")).resolve()

# Programs that would change the machine; every test sees a logging stub in their place.
STUBBED_PROGRAMS = ["reboot", "poweroff", "ntpdate", "hwclock", "ifconfig", "busybox", "sync"]

STUB_TEMPLATE = """#!/bin/sh
# Stub: logs its argument vector (one line, arguments separated by a unit separator), then
# prints <name>.out, sleeps <name>.sleep seconds and exits with <name>.exit when those exist.
dir=$(dirname "$0")
name=$(basename "$0")
{ printf '%s' "$name"; for a in "$@"; do printf '\\037%s' "$a"; done; printf '\\n'; } >> "$dir/$name.log"
[ -f "$dir/$name.out" ] && cat "$dir/$name.out"
[ -f "$dir/$name.sleep" ] && sleep "$(cat "$dir/$name.sleep")"
[ -f "$dir/$name.exit" ] && exit "$(cat "$dir/$name.exit")"
exit 0
"""


class Stubs:
    """A directory of logging stubs, put first on the daemon's PATH."""

    def __init__(self, directory: Path, names=STUBBED_PROGRAMS):
        self.dir = Path(directory)
        self.dir.mkdir(parents=True, exist_ok=True)
        for name in names:
            self.add(name)

    def add(self, name, script=STUB_TEMPLATE):
        path = self.dir / name
        path.write_text(script)
        path.chmod(0o755)

    def set(self, name, exit=None, output=None, sleep=None):
        for suffix, value in (("exit", exit), ("out", output), ("sleep", sleep)):
            if value is not None:
                (self.dir / f"{name}.{suffix}").write_text(str(value))

    def calls(self, name):
        """The argument vectors (without the program name) of every run, oldest first."""
        log = self.dir / f"{name}.log"
        if not log.exists():
            return []
        return [line.split("\x1f")[1:] for line in log.read_text().splitlines()]

    def wait_for_call(self, name, count=1, timeout=5.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if len(self.calls(name)) >= count:
                return self.calls(name)
            time.sleep(0.02)
        return self.calls(name)


def make_device_root(root: Path, overrides=None) -> Path:
    """Believable device files (battery, thermal zones, connman, board file, /proc) under root."""
    import sys
    if sys_path_sim not in sys.path:
        sys.path.insert(0, sys_path_sim)
    import device_root
    return device_root.make(root, overrides)


def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class SystemBus:
    """A private system bus at a fixed address that can be stopped and started again."""

    def __init__(self, directory: Path):
        self.dir = Path(directory)
        self.dir.mkdir(parents=True, exist_ok=True)
        self.socket = self.dir / "system_bus_socket"
        self.address = f"unix:path={self.socket}"
        self.config = self.dir / "bus.conf"
        template = (SOURCE / "tests" / "sim" / "system-bus.conf").read_text()
        self.config.write_text(template.replace("@LISTEN@", self.address))
        self.proc = None

    def start(self):
        if self.socket.exists():
            self.socket.unlink()
        self.proc = subprocess.Popen(
            ["dbus-daemon", f"--config-file={self.config}", "--nofork", "--nopidfile"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The socket file appears before the bus listens on it: wait until it takes a connection.
        deadline = time.monotonic() + 10
        while True:
            if time.monotonic() > deadline or self.proc.poll() is not None:
                raise RuntimeError("private system bus did not start")
            try:
                with socket.socket(socket.AF_UNIX) as probe:
                    probe.connect(str(self.socket))
                return self
            except OSError:
                time.sleep(0.01)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(5)
        self.proc = None


class Simulator:
    """The simulated telephony daemon on a private bus, with a control connection to it."""

    CONTROL = "org.cellgate.SimControl"

    def __init__(self, bus: SystemBus, parameters=None):
        self.bus = bus
        command = ["/usr/bin/python3", "-m", "dbusmock", "--system", "--template", str(SIM_TEMPLATE)]
        if parameters:
            command += ["-p", json.dumps(parameters)]
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=bus.address)
        self.proc = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.conn = dbus.bus.BusConnection(bus.address)
        deadline = time.monotonic() + 10
        while not self.conn.name_has_owner("org.ofono"):
            if time.monotonic() > deadline or self.proc.poll() is not None:
                raise RuntimeError("the simulated telephony daemon did not start")
            time.sleep(0.02)
        self.control = dbus.Interface(self.conn.get_object("org.ofono", "/"), self.CONTROL)

    def emit_sms(self, text, sender=None, modem="/ril_0", info=None):
        """Has the modem announce a new message; the sender goes into the info dictionary."""
        entries = dict(info or {})
        if sender is not None:
            entries["Sender"] = sender
        self.control.EmitIncomingMessage(modem, text, dbus.Dictionary(entries, signature="sv"))

    def at_log(self, modem="/ril_0"):
        return [str(c) for c in self.control.GetAtLog(modem)]

    def calls(self, member=None):
        """(path, interface, member, args) of the telephony calls received, oldest first."""
        log = [tuple(str(x) for x in entry) for entry in self.control.GetCallLog()]
        return [c for c in log if member is None or c[2] == member]

    def state(self, modem="/ril_0"):
        return self.control.GetModemState(modem)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(5)
        try:
            self.conn.close()
        except Exception:
            pass


class Daemon:
    """cellgate started in a working directory of its own, against the test's root and stubs."""

    def __init__(self, workdir: Path, root: Path, stubs: Stubs, bus_address: str,
                 port=None, args=None, env=None, user=None):
        self.user = user
        self.workdir = Path(workdir)
        self.root = root
        self.stubs = stubs
        self.port = port or free_port()
        self.url = f"http://127.0.0.1:{self.port}"
        self.stderr_path = self.workdir / "cellgate.stderr"
        self.args = [str(self.port)] if args is None else args
        # Web-hook POSTs go straight to the test's own server, never through a proxy.
        self.env = {k: v for k, v in os.environ.items()
                    if k.lower() not in ("http_proxy", "https_proxy", "all_proxy", "no_proxy")}
        self.env.update({
            "PATH": f"{stubs.dir}:{os.environ.get('PATH', '/usr/bin:/bin')}",
            "CELLGATE_ROOT": str(root),
            "DBUS_SYSTEM_BUS_ADDRESS": bus_address,
            "TZ": "UTC",
            "ASAN_OPTIONS": "detect_leaks=1:abort_on_error=0:exitcode=86",
            "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1:exitcode=87",
        })
        self.env.update(env or {})
        self.proc = None

    def start(self, wait=True):
        self.stderr_file = open(self.stderr_path, "wb")
        command = [str(BINARY), *self.args]
        if self.user is not None:   # drop to another user: file permissions then hold
            command = ["setpriv", f"--reuid={self.user}", f"--regid={self.user}", "--clear-groups",
                       *command]
        self.proc = subprocess.Popen(command, cwd=self.workdir, env=self.env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=self.stderr_file)
        if wait:
            self.wait_ready()
        return self

    def wait_ready(self, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise RuntimeError(f"cellgate exited with {self.proc.returncode}: {self.stderr()}")
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=0.2):
                    return
            except OSError:
                time.sleep(0.02)
        raise RuntimeError("cellgate did not open its port")

    def stderr(self) -> str:
        return self.stderr_path.read_bytes().decode("utf-8", "replace")

    def signal(self, signum=signal.SIGTERM, timeout=10.0):
        """Sends the signal and returns the exit status."""
        self.proc.send_signal(signum)
        try:
            return self.proc.wait(timeout)
        finally:
            self.stderr_file.close()

    def stop(self):
        if self.proc and self.proc.poll() is None:
            status = self.signal(signal.SIGTERM)
            assert status == 0, f"cellgate exit status {status}: {self.stderr()}"
        elif self.proc:
            self.stderr_file.close()

    def get(self, path, **kw):
        kw.setdefault("timeout", 30)
        return requests.get(self.url + path, **kw)

    def post(self, path, **kw):
        kw.setdefault("timeout", 30)
        return requests.post(self.url + path, **kw)

    def delete(self, path, **kw):
        return self.request("DELETE", path, **kw)

    def request(self, method, path, **kw):
        kw.setdefault("timeout", 30)
        return requests.request(method, self.url + path, **kw)

    def open_fds(self):
        return len(os.listdir(f"/proc/{self.proc.pid}/fd"))


class HookServer:
    """A web-hook receiver on 127.0.0.1 that records every request."""

    def __init__(self):
        import http.server
        import queue
        import threading
        self.requests = queue.Queue()
        received = self.requests

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                length = int(self.headers.get("Content-Length", 0))
                body = self.rfile.read(length)
                received.put({"path": self.path, "headers": self.headers, "body": body})
                self.send_response(200)
                self.send_header("Content-Length", "2")
                self.end_headers()
                self.wfile.write(b"ok")

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def next(self, timeout=10.0):
        import queue
        try:
            return self.requests.get(timeout=timeout)
        except queue.Empty:
            return None

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def wait_until(predicate, timeout=10.0, interval=0.05):
    """Polls until predicate() is true; returns its last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(interval)


def prepare_workdir(workdir: Path) -> Path:
    """A working directory holding a copy of the web UI."""
    workdir.mkdir(parents=True, exist_ok=True)
    shutil.copytree(SOURCE / "dist", workdir / "dist", dirs_exist_ok=True)
    return workdir
