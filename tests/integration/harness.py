"""Pieces the integration tests share: a fake device root, logging stubs for every program that
changes the machine, a private system bus, and the daemon itself on a free port.

Nothing here touches the machine: the stubs stand first on PATH, device files live under a
temporary CELLGATE_ROOT, and the system bus is a private dbus-daemon."""

import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
from pathlib import Path

import requests

SOURCE = Path(os.environ.get("CELLGATE_SOURCE", Path(__file__).resolve().parents[2]))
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


def make_device_root(root: Path) -> Path:
    """The device files the daemon reads and writes, under a temporary root."""
    (root / "proc/sys/vm").mkdir(parents=True, exist_ok=True)
    (root / "proc/sys/vm/drop_caches").write_text("")
    return root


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
        self.config.write_text(f"""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>{self.address}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="signal"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
""")
        self.proc = None

    def start(self):
        if self.socket.exists():
            self.socket.unlink()
        self.proc = subprocess.Popen(
            ["dbus-daemon", f"--config-file={self.config}", "--nofork", "--nopidfile"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 5
        while not self.socket.exists():
            if time.monotonic() > deadline or self.proc.poll() is not None:
                raise RuntimeError("private system bus did not start")
            time.sleep(0.01)
        return self

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(5)
        self.proc = None


class Daemon:
    """cellgate started in a working directory of its own, against the test's root and stubs."""

    def __init__(self, workdir: Path, root: Path, stubs: Stubs, bus_address: str,
                 port=None, args=None, env=None):
        self.workdir = Path(workdir)
        self.root = root
        self.stubs = stubs
        self.port = port or free_port()
        self.url = f"http://127.0.0.1:{self.port}"
        self.stderr_path = self.workdir / "cellgate.stderr"
        self.args = [str(self.port)] if args is None else args
        self.env = dict(os.environ)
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
        self.proc = subprocess.Popen([str(BINARY), *self.args], cwd=self.workdir, env=self.env,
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

    def request(self, method, path, **kw):
        kw.setdefault("timeout", 30)
        return requests.request(method, self.url + path, **kw)

    def open_fds(self):
        return len(os.listdir(f"/proc/{self.proc.pid}/fd"))


def prepare_workdir(workdir: Path) -> Path:
    """A working directory holding a copy of the web UI."""
    workdir.mkdir(parents=True, exist_ok=True)
    shutil.copytree(SOURCE / "dist", workdir / "dist", dirs_exist_ok=True)
    return workdir
