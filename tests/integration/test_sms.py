"""SMS against the simulated telephony daemon, the real sqlite3 and curl, and a local web hook."""

import json
import sqlite3
import time

import pytest

import harness
from harness import wait_until

HOSTILE = [
    "it's \"quoted\"",
    "line1\nline2\r\nline3",
    "pipe | and || twice",
    "$(touch /tmp/cellgate-pwned) `id` ${HOME}",
    "back\\slash \\n not a newline",
    "中文短信，含标点。",
    "emoji 😀👍🏽",
    "'); DROP TABLE sms; --",
    "#{sender} #{content} #{time}",
]


def inbox(daemon):
    r = daemon.get("/api/sms")
    assert r.status_code == 200
    return r.json()


def sent_box(daemon):
    r = daemon.get("/api/sms/sent")
    assert r.status_code == 200
    return r.json()


def wait_inbox(daemon, count, timeout=15):
    return wait_until(lambda: len(inbox(daemon)) >= count and inbox(daemon), timeout)


def db_rows(workdir, query):
    with sqlite3.connect(workdir / "6677.db") as db:
        return db.execute(query).fetchall()


def save_webhook(daemon, **settings):
    body = {"enabled": True, "platform": "custom", "url": "", "body": "", "headers": ""}
    body.update(settings)
    r = daemon.post("/api/sms/webhook", data=json.dumps(body, ensure_ascii=False).encode())
    assert r.json() == {"status": "success", "message": "配置已保存"}


# --- receiving ----------------------------------------------------------------------------------

def test_received_texts_round_trip_byte_for_byte(modem, sim, workdir):
    for i, text in enumerate(HOSTILE):
        sim.emit_sms(text, sender=f"+86138{i:08d}")
    messages = wait_inbox(modem, len(HOSTILE))
    assert [m["content"] for m in messages] == list(reversed(HOSTILE))
    assert [m["sender"] for m in messages][-1] == "+8613800000000"
    assert all(m["read"] is False for m in messages)
    assert all(len(m["timestamp"]) == 19 and m["timestamp"][10] == "T" for m in messages)
    stored = [row[0] for row in db_rows(workdir, "SELECT content FROM sms ORDER BY id")]
    assert stored == HOSTILE
    assert not __import__("os").path.exists("/tmp/cellgate-pwned")


def test_sender_missing_or_not_a_string_is_unknown(modem, sim):
    sim.emit_sms("no sender")
    sim.emit_sms("number sender", info={"Sender": __import__("dbus").Int32(5)})
    messages = wait_inbox(modem, 2)
    assert [m["sender"] for m in messages] == ["未知", "未知"]


def test_long_text_is_cut_when_stored_and_forwarded_whole_to_1023_bytes(modem, sim, hook, workdir):
    save_webhook(modem, url=hook.url, body="#{content}")
    text = "x" * 2000
    sim.emit_sms(text, sender="+1")
    request = hook.next()
    assert request["body"] == b"x" * 1023
    assert wait_inbox(modem, 1)[0]["content"] == "x" * 1022
    quoted = "'" * 600   # each quote takes two bytes of the quoted copy
    sim.emit_sms(quoted, sender="+1")
    assert wait_inbox(modem, 2)[0]["content"] == "'" * 511


def test_trim_keeps_the_newest_max_count(modem, sim):
    assert modem.post("/api/sms/config", json={"max_count": 10}).status_code == 200
    for i in range(12):
        sim.emit_sms(f"message {i}", sender="+1")
    wait_until(lambda: inbox(modem) and inbox(modem)[0]["content"] == "message 11")
    assert [m["content"] for m in inbox(modem)] == [f"message {i}" for i in range(11, 1, -1)]


def test_burst_of_200_loses_nothing(modem, sim):
    for i in range(200):
        sim.emit_sms(f"burst {i:03d} ✓ '|\n", sender=f"+{i}")
    wait_until(lambda: inbox(modem) and inbox(modem)[0]["content"].startswith("burst 199"), 60)
    messages = inbox(modem)
    assert [m["content"] for m in messages] == [f"burst {i:03d} ✓ '|\n" for i in range(199, 149, -1)]
    assert [m["sender"] for m in messages][0] == "+199"


# --- web hook -----------------------------------------------------------------------------------

def test_forward_fills_the_template_and_sends_the_headers(modem, sim, hook):
    template = '{"title":"#{sender}","content":"#{content}","at":"#{time}","again":"#{content}"}'
    save_webhook(modem, url=hook.url + "/push?token=a'b;$x", body=template,
                 headers="X-Token: abc\n   X-Second: two\r\n\nno colon line\n")
    sim.emit_sms("hello #{sender}", sender="+8613800138000")
    request = hook.next()
    assert request["path"] == "/push?token=a'b;$x"
    body = json.loads(request["body"])
    assert body["title"] == "+8613800138000"
    assert body["content"] == body["again"] == "hello #{sender}"
    assert time.strptime(body["at"], "%Y-%m-%d %H:%M:%S")
    assert request["headers"]["X-Token"] == "abc"
    assert request["headers"]["X-Second"] == "two"
    assert request["headers"].get_all("Content-Type") == ["application/json"]


def test_own_content_type_replaces_the_default(modem, sim, hook):
    save_webhook(modem, url=hook.url, body="a=#{content}",
                 headers="Content-Type: application/x-www-form-urlencoded")
    sim.emit_sms("v", sender="+1")
    request = hook.next()
    assert request["headers"].get_all("Content-Type") == ["application/x-www-form-urlencoded"]
    assert request["body"] == b"a=v"


def test_concurrent_forwards_keep_their_own_bodies(modem, sim, hook):
    save_webhook(modem, url=hook.url, body="#{content}")
    for i in range(10):
        sim.emit_sms(f"body {i}", sender="+1")
    bodies = sorted(hook.next()["body"] for _ in range(10))
    assert bodies == sorted(f"body {i}".encode() for i in range(10))


def test_nothing_forwarded_when_off_or_without_url(modem, sim, hook):
    save_webhook(modem, enabled=False, url=hook.url, body="x")
    sim.emit_sms("one", sender="+1")
    save_webhook(modem, url="", body="x")
    sim.emit_sms("two", sender="+1")
    wait_inbox(modem, 2)
    assert hook.next(timeout=1) is None
    r = modem.post("/api/sms/webhook/test")
    assert (r.status_code, r.json()) == (500, {"error": "Webhook未启用或URL为空"})


def test_webhook_test_posts_the_test_message(modem, hook):
    save_webhook(modem, url=hook.url, body='{"s":"#{sender}","c":"#{content}"}')
    r = modem.post("/api/sms/webhook/test")
    assert r.json() == {"status": "success", "message": "测试通知已发送"}
    assert json.loads(hook.next()["body"]) == {"s": "+8613800138000", "c": "这是一条测试短信"}


def test_url_that_looks_like_an_option_is_only_a_url(modem, hook, tmp_path):
    target = tmp_path / "written-by-curl"
    save_webhook(modem, url=f"--output={target}", body="x")
    assert modem.post("/api/sms/webhook/test").status_code == 200
    save_webhook(modem, url=hook.url, body="after")
    modem.post("/api/sms/webhook/test")
    assert hook.next()["body"] == b"after"
    assert not target.exists()


def test_webhook_settings_round_trip(modem):
    r = modem.get("/api/sms/webhook")
    assert r.json() == {"enabled": False, "platform": "pushplus", "url": "", "body": "",
                        "headers": ""}
    settings = {"enabled": True, "platform": "my|hook", "url": "https://example.invalid/a|b?x='1'",
                "body": '{"t":"#{content}",\n "q":"\\\\ \\" \'"}\r\nend',
                "headers": "A: 1|2\nB: 'x'"}
    r = modem.post("/api/sms/webhook", data=json.dumps(settings))
    assert r.status_code == 200
    assert modem.get("/api/sms/webhook").json() == settings
    # Every save replaces all fields; "enabled" : true with a space before the colon is off.
    modem.post("/api/sms/webhook", data='{"enabled" : true, "url":"u"}')
    assert modem.get("/api/sms/webhook").json() == {
        "enabled": False, "platform": "", "url": "u", "body": "", "headers": ""}


# --- sending ------------------------------------------------------------------------------------

def test_send_records_the_message_and_returns_the_path(modem, sim, workdir):
    r = modem.post("/api/sms/send", data='{"recipient":"+8613900000000","content":"a\\"b\\nc"}')
    assert r.json() == {"status": "success", "message": "短信发送成功", "path": "/ril_0/message_01"}
    call = sim.calls("SendMessage")[-1]
    assert call[0] == "/ril_0"
    [entry] = sent_box(modem)
    assert (entry["recipient"], entry["content"], entry["status"]) == ("+8613900000000", 'a"b\nc', "sent")
    assert isinstance(entry["timestamp"], int)


@pytest.mark.parametrize("body", [
    "{}", '{"recipient":"+1"}', '{"recipient":"","content":"x"}', '{"recipient":1,"content":"x"}',
    json.dumps({"recipient": "+1", "content": "y" * 1024}),
    json.dumps({"recipient": "1" * 64, "content": "x"}),
])
def test_send_refuses_missing_or_oversized_fields(modem, sim, body):
    r = modem.post("/api/sms/send", data=body)
    assert (r.status_code, r.json()) == (400, {"error": "收件人和内容不能为空"})
    assert sim.calls("SendMessage") == []


def test_send_failure_records_nothing(modem, sim):
    sim.control.FailNext("org.ofono.MessageManager.SendMessage", "org.ofono.Error.Failed", "no")
    r = modem.post("/api/sms/send", json={"recipient": "+1", "content": "x"})
    assert (r.status_code, r.json()) == (500, {"error": "短信发送失败"})
    assert sent_box(modem) == []


def test_sent_box_is_trimmed_to_its_limit(modem, sim):
    modem.post("/api/sms/config", json={"max_sent_count": 2})
    for i in range(4):
        modem.post("/api/sms/send", json={"recipient": "+1", "content": f"s{i}"})
    assert [m["content"] for m in sent_box(modem)] == ["s3", "s2"]


# --- deleting, limits, receive fix, preflights -------------------------------------------------

def test_delete_by_any_method_and_bad_ids(modem, sim):
    for i in range(3):
        sim.emit_sms(f"m{i}", sender="+1")
    ids = [m["id"] for m in wait_inbox(modem, 3)]
    for method, id_ in zip(("DELETE", "GET", "POST"), ids):
        r = modem.request(method, f"/api/sms/{id_}")
        assert r.json() == {"status": "success", "message": "短信已删除"}
    assert inbox(modem) == []
    assert modem.delete("/api/sms/999").status_code == 200
    for bad in ("abc", "0", "-1", ""):
        r = modem.delete(f"/api/sms/{bad}")
        assert (r.status_code, r.json()) == (400, {"error": "无效的短信ID"})


def test_sent_delete(modem, sim):
    modem.post("/api/sms/send", json={"recipient": "+1", "content": "x"})
    [entry] = sent_box(modem)
    assert modem.request("OPTIONS", f"/api/sms/sent/{entry['id']}").headers[
        "Access-Control-Allow-Methods"] == "DELETE, OPTIONS"
    assert len(sent_box(modem)) == 1
    assert modem.delete(f"/api/sms/sent/{entry['id']}").json() == {"status": "success"}
    assert sent_box(modem) == []
    r = modem.delete("/api/sms/sent/abc")
    assert (r.status_code, r.json()) == (400, {"error": "无效的ID"})


@pytest.mark.parametrize("body,status,reply", [
    ('{"max_count":151}', 400, {"error": "收件箱最大存储数量必须在10-150之间"}),
    ('{"max_count":9}', 400, {"error": "收件箱最大存储数量必须在10-150之间"}),
    ('{"max_sent_count":0}', 400, {"error": "发件箱最大存储数量必须在1-50之间"}),
    ('{"max_count":1e300}', 400, {"error": "收件箱最大存储数量必须在10-150之间"}),
    ('{"max_count":100.9,"max_sent_count":5}', 200,
     {"status": "success", "max_count": 100, "max_sent_count": 5}),
    ('{"max_count":"20"}', 200, {"status": "success", "max_count": 50, "max_sent_count": 10}),
    ("not json", 200, {"status": "success", "max_count": 50, "max_sent_count": 10}),
])
def test_limits(modem, body, status, reply):
    r = modem.post("/api/sms/config", data=body)
    assert (r.status_code, r.json()) == (status, reply)
    if status == 200:
        assert modem.get("/api/sms/config").json() == {
            "max_count": reply["max_count"], "max_sent_count": reply["max_sent_count"]}


def test_receive_fix_switch_and_its_failure(modem, sim, start_daemon):
    r = modem.post("/api/sms/fix", data='{"enabled":true}')
    assert r.json() == {"status": "success", "enabled": True, "message": "短信接收修复已开启"}
    assert sim.at_log()[-1] == "AT+CNMI=3,2,0,1,0"
    assert modem.get("/api/sms/fix").json() == {"enabled": True}

    sim.control.QueueAtError("", "AT+CNMI=3,1,0,1,0", "org.ofono.Error.Failed", "no", 2)
    r = modem.post("/api/sms/fix", data='{"enabled" : true}')   # the spacing makes it "off"
    assert (r.status_code, r.json()) == (500, {"error": "设置失败，AT命令执行错误"})
    assert modem.get("/api/sms/fix").json() == {"enabled": True}

    # Limits saved later keep the flag; the flag is applied again at the next start.
    modem.post("/api/sms/config", json={"max_count": 20})
    assert modem.get("/api/sms/fix").json() == {"enabled": True}
    modem.stop()
    sim.control.ClearLogs()
    again = start_daemon()
    assert wait_until(lambda: "AT+CNMI=3,2,0,1,0" in sim.at_log())
    assert again.get("/api/sms/config").json()["max_count"] == 20


def test_sms_preflights(modem, sim):
    r = modem.request("OPTIONS", "/api/sms/webhook/test")
    assert r.headers["Access-Control-Allow-Methods"] == "POST, OPTIONS"
    assert modem.request("OPTIONS", "/api/sms").headers[
        "Access-Control-Allow-Methods"] == "GET, POST, DELETE, OPTIONS"
    assert modem.request("OPTIONS", "/api/sms/config").headers[
        "Access-Control-Allow-Methods"] == "GET, POST, OPTIONS"
    assert modem.request("OPTIONS", "/api/sms/sent").headers[
        "Access-Control-Allow-Methods"] == "GET, OPTIONS"
    assert sim.calls("SendMessage") == []


def test_empty_boxes_are_empty_arrays(modem):
    assert modem.get("/api/sms").text == "[]"
    assert modem.get("/api/sms/sent").text == "[]"


# --- the telephony daemon and the bus come and go -----------------------------------------------

def test_messages_after_a_telephony_daemon_restart_are_received(modem, sim, bus):
    sim.emit_sms("before", sender="+1")
    wait_inbox(modem, 1)
    sim.stop()
    fresh = harness.Simulator(bus)
    try:
        time.sleep(0.3)   # the name watch reports the new owner
        fresh.emit_sms("after", sender="+1")
        assert wait_inbox(modem, 2)[0]["content"] == "after"
        r = modem.post("/api/sms/send", json={"recipient": "+1", "content": "x"})
        assert r.status_code == 200
    finally:
        fresh.stop()


def test_bus_restart_recovers_after_the_health_check(modem, sim, bus):
    sim.stop()
    bus.stop()
    bus.start()
    fresh = harness.Simulator(bus)
    try:
        def delivered():
            fresh.emit_sms("after the bus came back", sender="+1")
            time.sleep(0.5)
            return any(m["content"] == "after the bus came back" for m in inbox(modem))
        assert wait_until(delivered, timeout=45, interval=1)
        r = modem.post("/api/sms/send", json={"recipient": "+1", "content": "x"})
        assert r.status_code == 200
    finally:
        fresh.stop()


def test_without_bus_the_service_stays_down(start_daemon, tmp_path, workdir):
    d = start_daemon(bus_address=f"unix:path={tmp_path}/nothing-here")
    r = d.post("/api/sms/send", json={"recipient": "+1", "content": "x"})
    assert (r.status_code, r.json()) == (500, {"error": "短信发送失败"})
    assert d.get("/api/sms").text == "[]"
    assert (workdir / "6677.db").exists()
