#!/usr/bin/python3
"""The benchmarks of `make bench`: cellgate against floors measured in the same run.

    /usr/bin/python3 bench/run.py [--build build-bench] [--results bench/RESULTS.md] [options]

Every figure is a ratio against a floor measured in this run on this machine, because absolute
times drift on shared machines; the two sides of each ratio alternate (in rounds, or pair by pair)
so both meet the same state of the machine, and the medians are kept.

The daemon runs as `make demo` runs it: a private system bus with the simulated telephony daemon
on it, a fake device root, logging stand-ins first on PATH (tests/integration/harness.py). Two
such set-ups are started: one is left alone from start to end to measure the idle cost (and then
takes 10 000 mixed requests for the memory figure); the other carries every other benchmark.
Nothing leaves 127.0.0.1 and nothing outside the build directory is written.
"""

import argparse
import ctypes
import datetime
import http.client
import json
import os
import platform
import re
import select
import shutil
import statistics
import struct
import subprocess
import sys
import threading
import time
from pathlib import Path

sys.dont_write_bytecode = True  # leave no __pycache__ in the source tree
TOP = Path(__file__).resolve().parents[1]
os.environ.setdefault("CELLGATE_SOURCE", str(TOP))
sys.path.insert(0, str(TOP / "tests" / "integration"))
import harness  # noqa: E402

DATABASE = "6677.db"
SQLITE = ["sqlite3", "-batch", "-init", "/dev/null", "-cmd", ".timeout 5000"]  # as the daemon runs it
INBOX_LIMIT = 150        # /api/sms/config max_count for the database benchmarks
LIST_LIMIT = 100         # rows /api/sms asks for
SENDER = "+8613800138000"
IDLE_WINDOW_MIN = 60.0   # seconds; the idle daemon's one timer fires every 30 s
MIXED_REQUESTS = 10_000


def log(text):
    print(f"[bench {time.strftime('%H:%M:%S')}] {text}", flush=True)


def median(values):
    return statistics.median(values)


# ---------------------------------------------------------------------------------------------
# The demo set-up


VNSTATD_STUB = """#!/bin/sh
printf '%s %s\\n' "$(date '+%F %T')" "vnstatd $*" >> "$(dirname "$0")/calls.log"
"""

VNSTAT_STUB = """#!/bin/sh
# Stand-in for vnStat 2: totals in the shape `vnstat -i IFACE --json` prints.
[ "$3" = "--json" ] || exit 0
now=$(date +%s)
rx=$(( 3435973836 + (now % 100000) * 4096 ))
tx=$(( 536870912 + (now % 100000) * 512 ))
printf '{"vnstatversion":"2.10","jsonversion":"2","interfaces":[{"name":"%s","alias":"","traffic":{"total":{"rx":%s,"tx":%s},"day":[]}}]}\\n' "$2" "$rx" "$tx"
"""


class Setup:
    """One demo set-up: private bus, simulated modem, device root, stand-ins, the daemon."""

    def __init__(self, base: Path, name: str):
        self.dir = base / name
        self.bus = self.sim = self.daemon = None
        try:
            self._start()
        except BaseException:
            self.stop()
            raise

    def _start(self):
        self.bus = harness.SystemBus(self.dir / "bus").start()
        self.sim = harness.Simulator(self.bus)
        self.root = harness.make_device_root(self.dir / "root")
        vnstat_dir = self.root / "home" / "root" / "6677"
        vnstat_dir.mkdir(parents=True, exist_ok=True)
        for program, text in (("vnstatd", VNSTATD_STUB), ("vnstat", VNSTAT_STUB)):
            (vnstat_dir / program).write_text(text)
            (vnstat_dir / program).chmod(0o755)
        self.stubs = harness.Stubs(self.dir / "stubs")
        self.work = harness.prepare_workdir(self.dir / "work")
        self.daemon = harness.Daemon(self.work, self.root, self.stubs, self.bus.address,
                                     port=harness.free_port())
        self.daemon.start()
        self.port = self.daemon.port
        self.pid = self.daemon.proc.pid

    def stop(self):
        for step in (lambda: self.daemon and self.daemon.stop(),
                     lambda: self.sim and self.sim.stop(),
                     lambda: self.bus and self.bus.stop()):
            try:
                step()
            except Exception as error:  # keep stopping the rest
                log(f"while stopping {self.dir.name}: {error}")


class Client:
    """One keep-alive HTTP connection to 127.0.0.1 (no proxy, whatever the environment says)."""

    def __init__(self, port):
        self.port = port
        self.conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)

    def request(self, method, path, body=None):
        headers = {"Content-Type": "application/json"} if body is not None else {}
        if isinstance(body, str):
            body = body.encode()
        self.conn.request(method, path, body=body, headers=headers)
        reply = self.conn.getresponse()
        return reply.status, reply.getheaders(), reply.read()

    def get(self, path):
        status, _, body = self.request("GET", path)
        if status != 200:
            raise RuntimeError(f"GET {path}: {status} {body[:200]!r}")
        return body

    def close(self):
        self.conn.close()


def proc_status(pid):
    values = {}
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        key, _, value = line.partition(":")
        values[key] = value.strip()
    return values


def voluntary_switches(pid):
    """Voluntary context switches of every thread of the process: each is one wake-up."""
    total = 0
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            total += int(proc_status(f"{pid}/task/{task.name}")["voluntary_ctxt_switches"])
        except (FileNotFoundError, KeyError):
            pass
    return total


def rss_kib(pid):
    return int(proc_status(pid)["VmRSS"].split()[0])


# ---------------------------------------------------------------------------------------------
# Tools


def wrk(url, connections, seconds):
    """requests/s, p50 and p99 latency (microseconds) and the number of requests of one wrk run
    with one thread."""
    out = subprocess.run(["wrk", "-t1", f"-c{connections}", f"-d{seconds}s", "--latency", url],
                         capture_output=True, text=True, check=True).stdout
    for bad in ("Non-2xx or 3xx responses", "Socket errors"):
        if bad in out:
            raise RuntimeError(f"wrk against {url}: {bad}\n{out}")
    rps = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    count = int(re.search(r"(\d+) requests in", out).group(1))
    latency = {}
    for percent, value, unit in re.findall(r"^\s+(50|99)%\s+([\d.]+)(us|ms|s|m)\s*$", out, re.M):
        latency[percent] = float(value) * {"us": 1, "ms": 1e3, "s": 1e6, "m": 6e7}[unit]
    return rps, latency["50"], latency["99"], count


def cpu_ns(pid):
    """CPU time the process has run, all its threads, in nanoseconds."""
    total = 0
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            total += int((task / "schedstat").read_text().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total


def pair_ratio(ours, floor):
    """The median of the ratios of rounds taken next to each other: drift of the machine between
    rounds cancels out."""
    return median([a / b for a, b in zip(ours, floor)])


def spawn_wait(argv, capture=False):
    """posix_spawn + waitpid from this process, the least Python can do; the output is read
    through a pipe when capture is set (as the daemon reads it), else sent to /dev/null."""
    if capture:
        read_end, write_end = os.pipe()
        actions = [(os.POSIX_SPAWN_DUP2, write_end, 1), (os.POSIX_SPAWN_CLOSE, read_end)]
    else:
        null = os.open("/dev/null", os.O_WRONLY)
        actions = [(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)]
    pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=actions)
    data = b""
    if capture:
        os.close(write_end)
        chunks = []
        while chunk := os.read(read_end, 65536):
            chunks.append(chunk)
        os.close(read_end)
        data = b"".join(chunks)
    else:
        os.close(null)
    _, status = os.waitpid(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError(f"{argv[0]} failed: {argv}")
    return data


class Inotify:
    """Counts the closes of one file that was open for writing. Every sqlite3 run opens the
    database read-write and closes it when it ends, after its commit: so the closes count the
    daemon's sqlite3 runs without touching the database while it writes."""

    IN_CLOSE_WRITE = 0x8
    IN_OPEN = 0x20

    def __init__(self, directory: Path, name: str):
        self.libc = ctypes.CDLL("libc.so.6", use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        # Opens are watched too, only so that two closes never follow each other in the queue:
        # the kernel merges identical events that follow each other unread.
        mask = self.IN_CLOSE_WRITE | self.IN_OPEN
        if self.libc.inotify_add_watch(self.fd, str(directory).encode(), mask) < 0:
            raise OSError(ctypes.get_errno(), "inotify_add_watch")
        self.name = name.encode()

    def _read(self):
        count = 0
        try:
            data = os.read(self.fd, 65536)
        except BlockingIOError:
            return 0
        offset = 0
        while offset < len(data):
            _, mask, _, length = struct.unpack_from("iIII", data, offset)
            name = data[offset + 16:offset + 16 + length].rstrip(b"\0")
            offset += 16 + length
            if mask & self.IN_CLOSE_WRITE and name == self.name:
                count += 1
        return count

    def drain(self):
        while self._read():
            pass

    def wait(self, closes, timeout):
        """Waits for that many closes; returns the moment the last one was seen."""
        seen = 0
        deadline = time.perf_counter() + timeout
        while seen < closes:
            left = deadline - time.perf_counter()
            if left <= 0:
                raise RuntimeError(f"saw {seen} of {closes} database closes")
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                seen += self._read()
        return time.perf_counter()

    def close(self):
        os.close(self.fd)


# ---------------------------------------------------------------------------------------------
# 1. The pure HTTP path


def bench_http(setup, build, args):
    route = "/api/sms/config"
    client = Client(setup.port)
    status, headers, body = client.request("GET", route)
    client.close()
    if status != 200:
        raise RuntimeError(f"{route}: {status}")
    bare_port = harness.free_port()
    bare = subprocess.Popen([str(build / "bench_bare_server"), str(bare_port), body.decode()],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 5
        while True:
            try:
                check = Client(bare_port)
                bare_status, bare_headers, bare_body = check.request("GET", route)
                check.close()
                break
            except OSError:
                if time.monotonic() > deadline or bare.poll() is not None:
                    raise RuntimeError("bench_bare_server did not start")
                time.sleep(0.02)
        wanted = {"content-type", "access-control-allow-origin"}
        ours = {k.lower(): v for k, v in headers if k.lower() in wanted}
        theirs = {k.lower(): v for k, v in bare_headers if k.lower() in wanted}
        if (bare_status, bare_body, theirs) != (status, body, ours):
            raise RuntimeError("the bare server does not answer what the daemon answers")

        urls = {"cellgate": f"http://127.0.0.1:{setup.port}{route}",
                "bare": f"http://127.0.0.1:{bare_port}{route}"}
        pids = {"cellgate": setup.pid, "bare": bare.pid}
        for url in urls.values():
            wrk(url, args.connections, 1)  # warm-up
        # Each round: one wrk run against each, the order swapping every round. Besides wrk's
        # figures, the server's own CPU time per request, which the machine's load hardly moves.
        runs = {"cellgate": [], "bare": []}
        for round_ in range(args.http_rounds):
            for side in (("cellgate", "bare") if round_ % 2 == 0 else ("bare", "cellgate")):
                before = cpu_ns(pids[side])
                rps, p50, p99, count = wrk(urls[side], args.connections, args.http_seconds)
                cpu_us = (cpu_ns(pids[side]) - before) / 1e3 / count
                runs[side].append((rps, p50, p99, cpu_us))
        log(f"http rounds (requests/s, p50 µs, p99 µs, server CPU µs/request): {runs}")
    finally:
        bare.terminate()
        bare.wait(5)

    def figure(i):
        ours = [r[i] for r in runs["cellgate"]]
        floor = [r[i] for r in runs["bare"]]
        return median(ours), median(floor), pair_ratio(ours, floor)

    return {"route": route, "connections": args.connections, "seconds": args.http_seconds,
            "rounds": args.http_rounds, "raw": runs,
            "rps": figure(0), "p50": figure(1), "p99": figure(2), "cpu": figure(3)}


# ---------------------------------------------------------------------------------------------
# 3. The database path


def sql_quote(text):
    return text.replace("'", "''")


def insert_sql(sender, content, timestamp):
    return ("INSERT INTO sms (sender, content, timestamp, is_read) VALUES ("
            f"'{sql_quote(sender)}', '{sql_quote(content)}', {timestamp}, 0);")


TRIM_SQL = f"DELETE FROM sms WHERE id NOT IN (SELECT id FROM sms ORDER BY id DESC LIMIT {INBOX_LIMIT});"
LIST_SQL = ("SELECT id || '|' || hex(sender) || '|' || hex(content) || '|' || timestamp || '|' || "
            f"is_read || '|' FROM sms ORDER BY id DESC LIMIT {LIST_LIMIT};")


def message_text(batch, i):
    return f"验证码 {batch:02d}{i:04d}，5 分钟内有效。Your code is {batch:02d}{i:04d}; it expires in 5 minutes."


def daemon_sms_batch(setup, watch, batch, count):
    """Seconds per message from the first IncomingMessage to the last trim's commit."""
    watch.drain()
    start = time.perf_counter()
    for i in range(count):
        setup.sim.emit_sms(message_text(batch, i), sender=SENDER)
    end = watch.wait(2 * count, timeout=30 + count)  # one insert and one trim per message
    check = Client(setup.port)
    text = json.dumps(json.loads(check.get("/api/sms")), ensure_ascii=False)
    check.close()
    if message_text(batch, count - 1) not in text:
        raise RuntimeError("the last message of the batch is not in /api/sms")
    return (end - start) / count


def floor_sms_batch(db, batch, count):
    """Seconds per message of the two sqlite3 runs, the same statements on a copy of the
    daemon's database."""
    start = time.perf_counter()
    now = int(time.time())
    for i in range(count):
        spawn_wait(SQLITE + [str(db), insert_sql(SENDER, message_text(batch, i), now)])
        spawn_wait(SQLITE + [str(db), TRIM_SQL])
    return (time.perf_counter() - start) / count


def bench_database(setup, base, args):
    client = Client(setup.port)
    status, _, body = client.request(
        "POST", "/api/sms/config", json.dumps({"max_count": INBOX_LIMIT, "max_sent_count": 10}))
    if status != 200:
        raise RuntimeError(f"/api/sms/config: {status} {body!r}")
    watch = Inotify(setup.work, DATABASE)
    try:
        # Fill the inbox to its limit, so every later message inserts one row and trims one: most
        # of it in one sqlite3 run while the daemon is idle (the daemon made the tables), the
        # last messages through the daemon, which also warms its path.
        now = int(time.time())
        spawn_wait(SQLITE + [str(setup.work / DATABASE), "BEGIN;" + "".join(
            insert_sql(SENDER, message_text(0, i), now) for i in range(INBOX_LIMIT)) + "COMMIT;"])
        daemon_sms_batch(setup, watch, 99, 10)
        floor_db = base / "floor" / DATABASE
        floor_db.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(setup.work / DATABASE, floor_db)
        floor_sms_batch(floor_db, 0, 10)  # warm-up

        stored = {"cellgate": [], "floor": []}
        for round_ in range(args.rounds):
            batch = round_ + 1
            if round_ % 2 == 0:
                stored["cellgate"].append(daemon_sms_batch(setup, watch, batch, args.sms_batch))
                stored["floor"].append(floor_sms_batch(floor_db, batch, args.sms_batch))
            else:
                stored["floor"].append(floor_sms_batch(floor_db, batch, args.sms_batch))
                stored["cellgate"].append(daemon_sms_batch(setup, watch, batch, args.sms_batch))
        log(f"sms stored rounds (s/message): {stored}")
    finally:
        watch.close()

    # /api/sms with 150 messages in the inbox against one bare query of the same rows. (A new
    # connection: the daemon closes one that was quiet for 30 s.)
    client.close()
    client = Client(setup.port)
    rows = json.loads(client.get("/api/sms"))
    expected = spawn_wait(SQLITE + [str(floor_db), LIST_SQL], capture=True)
    total = int(spawn_wait(SQLITE + [str(setup.work / DATABASE), "SELECT count(*) FROM sms;"],
                           capture=True))
    if total != INBOX_LIMIT or len(rows) != LIST_LIMIT or len(expected.splitlines()) != LIST_LIMIT:
        raise RuntimeError(f"inbox holds {total}, /api/sms gave {len(rows)}, the query "
                           f"{len(expected.splitlines())} rows")

    # In pairs, one request and one query, the order swapping every pair; medians of each side.
    for _ in range(10):
        client.get("/api/sms")
        spawn_wait(SQLITE + [str(floor_db), LIST_SQL], capture=True)
    listed = {"cellgate": [], "floor": []}
    for i in range(args.list_pairs):
        for side in (("cellgate", "floor") if i % 2 == 0 else ("floor", "cellgate")):
            start = time.perf_counter()
            if side == "cellgate":
                client.get("/api/sms")
            else:
                spawn_wait(SQLITE + [str(floor_db), LIST_SQL], capture=True)
            listed[side].append(time.perf_counter() - start)
    list_ratio = median([a / b for a, b in zip(listed["cellgate"], listed["floor"])])
    client.close()
    log(f"/api/sms pairs: median {median(listed['cellgate']) * 1e3:.2f} ms against "
        f"{median(listed['floor']) * 1e3:.2f} ms")
    return {"stored": (median(stored["cellgate"]), median(stored["floor"]),
                       pair_ratio(stored["cellgate"], stored["floor"])),
            "stored_raw": stored, "batch": args.sms_batch,
            "list": (median(listed["cellgate"]), median(listed["floor"]), list_ratio),
            "list_pairs": args.list_pairs, "rounds": args.rounds}


# ---------------------------------------------------------------------------------------------
# 4. The modem path


def bench_modem(setup, build, args):
    env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=setup.bus.address)
    floor = [str(build / "bench_dbus_floor")]
    control = setup.sim.control

    # The floor makes exactly the calls one /api/info makes: check it against the simulator's log.
    client = Client(setup.port)
    client.get("/api/info")
    control.ClearLogs()
    client.get("/api/info")
    ours = [tuple(str(x) for x in c) for c in control.GetCallLog()]
    control.ClearLogs()
    subprocess.run(floor + ["1"], env=env, check=True, capture_output=True)
    theirs = [tuple(str(x) for x in c) for c in control.GetCallLog()]
    control.ClearLogs()
    client.close()
    if ours != theirs:
        raise RuntimeError(f"the floor's calls differ from /api/info's:\n{ours}\n{theirs}")

    runs = []
    for _ in range(args.rounds):
        out = subprocess.run(floor + [str(args.info_pairs), str(setup.port), "/api/info"], env=env,
                             check=True, capture_output=True, text=True).stdout
        result = json.loads(out)
        runs.append((result["http_us"], result["floor_us"], result["pair_ratio"]))
    log(f"/api/info rounds (median µs per request, per floor iteration): {runs}")
    return {"calls": len(ours), "raw": runs, "pairs": args.info_pairs,
            "info": (median([r[0] for r in runs]), median([r[1] for r in runs]),
                     median([r[2] for r in runs]))}


# ---------------------------------------------------------------------------------------------
# 5. Spawn cost


def bench_spawn(build, args):
    out = subprocess.run([str(build / "bench_spawn"), str(args.spawn_pairs)],
                         check=True, capture_output=True, text=True).stdout
    result = json.loads(out)
    log(f"spawn: {result}")
    return result


# ---------------------------------------------------------------------------------------------
# 2. Idle cost and memory


# The mix of the memory figure: every kind of work the daemon does for a request — files, the
# 404 and preflight answers, memory routes, telephony calls, sqlite3 runs, outside programs. The
# light routes come three times to the heavy ones' once, as a browser's polling would have it.
LIGHT = [
    ("GET", "/api/sms/config", None),
    ("GET", "/api/update/version", None),
    ("GET", "/api/get/time", None),
    ("GET", "/api/charge/config", None),
    ("GET", "/", None),
    ("GET", "/app.css", None),
    ("GET", "/api/nothing", None),
    ("OPTIONS", "/api/sms", None),
]
HEAVY = [
    ("GET", "/api/info", None),
    ("GET", "/api/current_band", None),
    ("POST", "/api/at", '{"command":"AT+CSQ"}'),
    ("GET", "/api/sms", None),
    ("GET", "/api/sms/sent", None),
    ("GET", "/api/sms/webhook", None),
    ("GET", "/api/sms/fix", None),
    ("POST", "/api/sms/send", '{"recipient":"10086","content":"CXLL 查询流量"}'),
    ("GET", "/api/get/Total", None),
]
MIXED = LIGHT * 3 + HEAVY


def mixed_requests(setup, total, threads=4, routes=MIXED):
    """total requests, spread over the routes, from a few keep-alive connections at once."""
    statuses = {}
    lock = threading.Lock()
    errors = []

    def worker(offset, count):
        client = Client(setup.port)
        try:
            for i in range(count):
                method, path, body = routes[(offset + i) % len(routes)]
                status, _, _ = client.request(method, path, body)
                with lock:
                    statuses[status] = statuses.get(status, 0) + 1
        except Exception as error:
            errors.append(error)
        finally:
            client.close()

    share = [total // threads + (1 if t < total % threads else 0) for t in range(threads)]
    workers = [threading.Thread(target=worker, args=(t * 5, share[t])) for t in range(threads)]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    if errors:
        raise RuntimeError(f"mixed requests failed: {errors[0]}")
    return statuses


# ---------------------------------------------------------------------------------------------
# The table


def machine():
    cpu = "unknown"
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            cpu = line.split(":", 1)[1].strip()
            break
    memory = "unknown"
    for line in Path("/proc/meminfo").read_text().splitlines():
        if line.startswith("MemTotal:"):
            memory = f"{int(line.split()[1]) / 1024 / 1024:.1f} GiB"

    def version(argv):
        try:
            out = subprocess.run(argv, capture_output=True, text=True).stdout.strip()
            return (out or "?").splitlines()[0]
        except OSError:
            return "?"

    def pkg(name):
        return version(["pkg-config", "--modversion", name])

    return {
        "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M:%S UTC"),
        "uname": version(["uname", "-a"]),
        "cpu": cpu, "cores": os.cpu_count(), "memory": memory,
        "load": " ".join(Path("/proc/loadavg").read_text().split()[:3]),
        "gcc": version(["gcc", "--version"]),
        "glib": pkg("glib-2.0"), "mhd": pkg("libmicrohttpd"),
        "sqlite3": " ".join(version(["sqlite3", "--version"]).split()[:1]),
        "wrk": " ".join(version(["wrk", "--version"]).split()[:2]),
        "python": platform.python_version(),
    }


def fmt_us(us):
    return f"{us / 1000:.2f} ms" if us >= 1000 else f"{us:.0f} µs"


def verdict(ok):
    return "yes" if ok else "**no**"


def build_table(r):
    """One row per figure: what, cellgate, the floor (and what it is), ratio, goal, holds."""
    rows = []

    def ratio_row(number, what, figure, floor_what, show, goal, holds, scale=1.0):
        ours, floor, ratio = figure
        rows.append((number, what, show(ours * scale), f"{show(floor * scale)} ({floor_what})",
                     f"{ratio:.2f}", goal, verdict(holds(ratio)) if holds else ""))

    h = r["http"]
    bare = "bare libmicrohttpd"
    route = f"`GET {h['route']}`"
    ratio_row("1", f"{route}, requests/s (wrk, {h['connections']} connections)", h["rps"], bare,
              lambda v: f"{v:,.0f}", "≥ 0.8", lambda x: x >= 0.8)
    ratio_row("1", f"{route}, p50 latency", h["p50"], bare, fmt_us, "≤ 1.25 (= 1/0.8)",
              lambda x: x <= 1.25)
    ratio_row("1", f"{route}, p99 latency", h["p99"], bare, fmt_us, "≤ 1.25 (= 1/0.8)",
              lambda x: x <= 1.25)
    ratio_row("1", f"{route}, server CPU time per request", h["cpu"], bare,
              lambda v: f"{v:.1f} µs", "(for reading the above)", None)

    i = r["idle"]
    timer = 1 / 30
    rows.append(("2", f"idle daemon, wake-ups/s (over {i['seconds']:.0f} s)",
                 f"{i['wakeups_per_s']:.3f}", f"{timer:.3f} (the 30 s timer alone)",
                 f"{i['wakeups_per_s'] / timer:.2f}", "< 0.1 /s", verdict(i["wakeups_per_s"] < 0.1)))
    growth = i["rss_after"] - i["rss_start"]
    rows.append(("2", f"resident memory, after start → after {MIXED_REQUESTS:,} mixed requests",
                 f"{i['rss_start'] / 1024:.2f} → {i['rss_after'] / 1024:.2f} MiB (+{growth} KiB)",
                 "", "", "growth ≤ 1 MiB", verdict(growth <= 1024)))

    d = r["database"]
    ratio_row("3", "received SMS stored (insert + trim), per message", d["stored"],
              "2 × `sqlite3`", fmt_us, "≤ 1.2", lambda x: x <= 1.2, scale=1e6)
    ratio_row("3", f"`GET /api/sms`, {INBOX_LIMIT} messages in the inbox", d["list"],
              "1 × `sqlite3`, same query", fmt_us, "≤ 1.2", lambda x: x <= 1.2, scale=1e6)

    m = r["modem"]
    ratio_row("4", "`GET /api/info`", m["info"], f"{m['calls']} D-Bus round trips", fmt_us,
              "≤ 1.2", lambda x: x <= 1.2)

    sp = r["spawn"]
    ratio_row("5", "`run_command` of `true`",
              (sp["run_command_us"], sp["posix_spawn_us"], sp["pair_ratio"]),
              "`posix_spawnp` + `waitpid`", fmt_us, "≤ 1.1", lambda x: x <= 1.1)

    head = ("#", "figure", "cellgate", "floor", "ratio", "goal", "holds")
    lines = ["| " + " | ".join(head) + " |", "|" + "|".join("---" for _ in head) + "|"]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines)


def rounded(value):
    """Nested lists of numbers as short text: floats with 3 significant digits or whole."""
    if isinstance(value, (list, tuple)):
        return "[" + ", ".join(rounded(v) for v in value) + "]"
    if isinstance(value, float):
        return f"{value:.0f}" if abs(value) >= 100 else f"{value:.3g}"
    return str(value)


def write_results(path, table, r, m, elapsed):
    h, d, mo, s, i = r["http"], r["database"], r["modem"], r["spawn"], r["idle"]
    text = f"""# Benchmark results

Written by `make bench` (bench/run.py, {elapsed:.0f} s). Each ratio is cellgate ÷ a floor measured
in the same run on the same machine; the two sides alternate (in rounds or in pairs) so both meet
the same state of the machine.

## Machine

- date: {m['date']}
- `uname -a`: `{m['uname']}`
- CPU: {m['cpu']}, {m['cores']} cores; memory {m['memory']}; load average (1, 5, 15 min) at start {m['load']},
  at end {m['load_end']}
- {m['gcc']}; GLib {m['glib']}; libmicrohttpd {m['mhd']};
  sqlite3 {m['sqlite3']}; {m['wrk']}; Python {m['python']}

## Results

{table}

The load averages above tell how busy the machine was. On a busy machine the figures that hinge
on how fast a sleeping thread gets a processor back (5 above all, then 4) move most from run to
run; the server CPU time per request of figure 1 hardly moves.

## How each figure is taken

The cellgate and floor columns are the median of each side (of rounds, or of single runs where
the two ran pair by pair). The ratio is the median of the ratios of a round, or a run, and the
one of the other side taken right next to it, so that the drift of a shared machine's load
cancels out; for /api/info it is the median of the rounds' such medians.

1. `wrk -t1 -c{h['connections']} -d{h['seconds']}s --latency` on loopback against
   `GET {h['route']}` (answered from memory, runs nothing) and against `bench_bare_server`
   (bench/bare_server.cpp: libmicrohttpd driven from the GLib loop as the daemon drives it, same
   flags and connection options, the same body and JSON headers, one reply made once),
   {h['rounds']} rounds, the order swapping every round. Latency ratios are cellgate ÷ floor,
   so the 0.8 throughput goal reads ≤ 1.25 for them. The server CPU time per request (from
   `/proc/PID/task/*/schedstat`) shows what each server itself spends, which the load of the
   machine hardly moves; wrk's figures move with it.
2. A second daemon, on a bus and simulator of its own, is left alone from its start until the
   other benchmarks are over ({i['seconds']:.0f} s); its wake-ups are the growth of
   `voluntary_ctxt_switches` summed over its threads. Resident memory (`VmRSS`) is read 2 s after
   start and after {MIXED_REQUESTS:,} requests over {len(LIGHT) + len(HEAVY)} routes (files, 404,
   preflight, memory routes, /api/info, AT, serving cell, SMS lists, send and settings, traffic
   totals) from 4 keep-alive connections; replies by status: {i['statuses']}.
   After the first request of each route it read {i['rss_warm'] / 1024:.2f} MiB: most of the
   growth is the first use of each code path.
3. Received SMS: batches of {d['batch']} `EmitIncomingMessage` calls on the simulator's control
   interface, {d['rounds']} rounds; the time runs from the first call to the batch's last commit,
   seen as the closes of `6677.db` by the daemon's `sqlite3` runs (inotify, so nothing reads the
   database while it is written). The inbox is kept at its {INBOX_LIMIT}-message limit, so each
   message inserts one row and trims one. Floor: the same INSERT and DELETE, each one `sqlite3`
   run with the daemon's arguments, by `posix_spawn` + `waitpid` from the driver, on a copy of
   the daemon's database. `/api/sms`: {d['list_pairs']} pairs of one request (keep-alive, from
   the driver) and one run of the same SELECT by `sqlite3`, its output read through a pipe, on
   the same copy.
4. `bench_dbus_floor` (bench/dbus_floor.cpp) makes the same {mo['calls']} blocking GIO calls on a
   private connection, against the same simulator, each iteration paired with one
   `GET /api/info` (its own keep-alive HTTP client), {mo['pairs']} pairs per round,
   {len(mo['raw'])} rounds. Before timing, the simulator's call log of one `/api/info` is
   compared with the log of one floor iteration: they are the same calls. /api/info starts no
   process.
5. `bench_spawn` (bench/spawn.cpp, linked with the daemon's library): {s['pairs']} pairs of
   `core::run_command({{"true"}})` and `posix_spawnp` + blocking `waitpid`, the order swapping
   every pair (means: {s['run_command_mean_us']:.0f} µs and {s['posix_spawn_mean_us']:.0f} µs).

## Raw figures

- HTTP rounds, cellgate (requests/s, p50 µs, p99 µs, server CPU µs per request):
  {rounded(h['raw']['cellgate'])}
- HTTP rounds, bare server: {rounded(h['raw']['bare'])}
- SMS stored rounds (ms per message), cellgate: {rounded([v * 1e3 for v in d['stored_raw']['cellgate']])};
  floor: {rounded([v * 1e3 for v in d['stored_raw']['floor']])}
- /api/info rounds (median µs, cellgate and floor; median pair ratio): {rounded(mo['raw'])}
"""
    Path(path).write_text(text)


# ---------------------------------------------------------------------------------------------


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build-bench",
                        help="build directory configured with -DCELLGATE_BENCH=ON")
    parser.add_argument("--results", default=str(TOP / "bench" / "RESULTS.md"),
                        help="where the table and the machine are written")
    parser.add_argument("--rounds", type=int, default=5,
                        help="rounds of the SMS and /api/info benchmarks")
    parser.add_argument("--connections", type=int, default=16, help="wrk connections")
    parser.add_argument("--http-rounds", type=int, default=10, help="wrk rounds per server")
    parser.add_argument("--http-seconds", type=int, default=2, help="seconds of one wrk round")
    parser.add_argument("--sms-batch", type=int, default=50, help="received messages per round")
    parser.add_argument("--list-pairs", type=int, default=200,
                        help="pairs of /api/sms and its sqlite3 query")
    parser.add_argument("--info-pairs", type=int, default=200,
                        help="pairs of /api/info and the D-Bus floor per round")
    parser.add_argument("--spawn-pairs", type=int, default=600,
                        help="pairs of run_command and posix_spawn")
    parser.add_argument("--idle-seconds", type=float, default=IDLE_WINDOW_MIN,
                        help="shortest idle window (it spans the other benchmarks)")
    args = parser.parse_args()

    build = (TOP / args.build).resolve() if not Path(args.build).is_absolute() else Path(args.build)
    harness.BINARY = build / "cellgate"
    for program in ("cellgate", "bench_bare_server", "bench_spawn", "bench_dbus_floor"):
        if not (build / program).exists():
            sys.exit(f"bench: {build / program} is missing; build with -DCELLGATE_BENCH=ON "
                     "(make bench does)")
    if not shutil.which("wrk"):
        sys.exit("bench: wrk is missing (scripts/install-bench-deps installs it)")

    base = build / "bench-run"
    shutil.rmtree(base, ignore_errors=True)
    base.mkdir(parents=True)
    started = time.monotonic()
    info = machine()
    results = {}
    setups = []
    try:
        log("starting the idle set-up")
        idle = Setup(base, "idle")
        setups.append(idle)
        time.sleep(2)  # the start-up clock job and its reaping are over
        idle_rss_start = rss_kib(idle.pid)
        idle_switches = voluntary_switches(idle.pid)
        idle_start = time.monotonic()

        log("starting the working set-up")
        work = Setup(base, "work")
        setups.append(work)

        log("1. HTTP path")
        results["http"] = bench_http(work, build, args)
        log("3. database path")
        results["database"] = bench_database(work, base, args)
        log("4. modem path")
        results["modem"] = bench_modem(work, build, args)
        log("5. spawn cost")
        results["spawn"] = bench_spawn(build, args)

        left = args.idle_seconds - (time.monotonic() - idle_start)
        if left > 0:
            log(f"2. idle cost: {left:.0f} s more of the idle window")
            time.sleep(left)
        seconds = time.monotonic() - idle_start
        wakeups = voluntary_switches(idle.pid) - idle_switches
        log(f"2. idle cost: {wakeups} wake-ups in {seconds:.0f} s; now {MIXED_REQUESTS} mixed requests")
        warm = len(LIGHT) + len(HEAVY)
        statuses = mixed_requests(idle, warm, threads=1, routes=LIGHT + HEAVY)
        rss_warm = rss_kib(idle.pid)
        for status, count in mixed_requests(idle, MIXED_REQUESTS - warm).items():
            statuses[status] = statuses.get(status, 0) + count
        results["idle"] = {"seconds": seconds, "wakeups": wakeups,
                           "wakeups_per_s": wakeups / seconds, "rss_start": idle_rss_start,
                           "rss_warm": rss_warm, "rss_after": rss_kib(idle.pid),
                           "statuses": statuses}
        log(f"idle: {results['idle']}")
    finally:
        for setup in reversed(setups):
            setup.stop()

    info["load_end"] = " ".join(Path("/proc/loadavg").read_text().split()[:3])
    table = build_table(results)
    print()
    print(f"cellgate benchmarks — {info['date']} — {info['cpu']}, {info['cores']} cores")
    print(table)
    write_results(args.results, table, results, info, time.monotonic() - started)
    print(f"\nwritten to {args.results}")


if __name__ == "__main__":
    main()
