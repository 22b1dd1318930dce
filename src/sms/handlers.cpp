/*
 * Serves the SMS endpoints: the inbox and sent lists, sending, deleting, storage limits, webhook
 * settings and the receive-fix switch. Each handler answers a preflight with the methods its path
 * allows, reads body fields through helpers built on json_get_string, calls into store or the SMS
 * service, and replies with fixed JSON text. A nonzero result from a store or service call becomes
 * a 500. Where input is checked, the 400 comes before any store or service call, so rejected input
 * changes nothing.
 */
#include "sms/handlers.h"

#include "http/json_text.h"
#include "http/replies.h"
#include "sms/message_json.h"
#include "sms/request_fields.h"
#include "sms/service.h"
#include "sms/webhook.h"
#include "store/message_store.h"
#include "store/settings.h"

namespace sms {
namespace {

constexpr int inbox_list_capacity = 100;
constexpr int sent_list_capacity = 150;
constexpr std::size_t recipient_size = 64; // a recipient holds at most 63 bytes
constexpr std::size_t content_size = 1024; // a content at most 1023

using http::reply_json;

// A string field of a body; nothing when it is missing, not a string, or longer than size-1.
std::optional<std::string> bounded_field(std::string_view body, std::string_view key,
                                         std::size_t size)
{
    // With recipient_size 64, a 63-byte recipient is kept and a longer one gives nothing, so a cut
    // recipient never reaches sms_send.
    std::string value;
    // One byte more than allowed tells a value that fits from one that was cut.
    if (http::json_get_string(body, key, value, size + 1) != 0 || value.size() > size - 1)
        return std::nullopt;
    return value;
}

std::string field(std::string_view body, std::string_view key, std::size_t size)
{
    // Unlike bounded_field, the result of json_get_string is not looked at, and whatever it leaves
    // in value is used.
    std::string value;
    http::json_get_string(body, key, value, size);
    return value;
}

const char* boolean(bool value) { return value ? "true" : "false"; }

} // namespace

http::Reply handle_sms_list(const http::Request& request)
{
    if (http::is_preflight(request))
        return http::reply_preflight(http::headers::preflight_get_post_delete);
    return reply_json(200, received_list_json(store::list_received_sms(inbox_list_capacity)));
}

http::Reply handle_sms_send(const http::Request& request)
{
    if (http::is_preflight(request))
        return http::reply_preflight(http::headers::preflight_get_post_delete);
    const auto recipient = bounded_field(request.body, "recipient", recipient_size);
    const auto content = bounded_field(request.body, "content", content_size);
    // A missing, non-string, over-long or empty field all get the same 400.
    if (!recipient || !content || recipient->empty() || content->empty())
        return reply_json(400, R"({"error":"收件人和内容不能为空"})");
    std::string path;
    // path is filled in by sms_send and sent back escaped in the success body.
    if (sms_send(*recipient, *content, path) != 0)
        return reply_json(500, R"({"error":"短信发送失败"})");
    return reply_json(200, R"({"status":"success","message":"短信发送成功","path":")" +
                               http::json_escape(path) + "\"}");
}

http::Reply handle_sent_list(const http::Request& request)
{
    if (http::is_preflight(request))
        return http::reply_preflight(http::headers::preflight_get);
    return reply_json(200, sent_list_json(store::list_sent_sms(sent_list_capacity)));
}

http::Reply handle_sent_delete(const http::Request& request)
{
    if (http::is_preflight(request))
        return http::reply_preflight(http::headers::preflight_delete);
    // Any id below 1 gets the 400 without touching the store.
    const int id = path_id(request.path, "/api/sms/sent/");
    if (id < 1)
        return reply_json(400, R"({"error":"无效的ID"})");
    if (store::delete_sent_sms(id) != 0)
        return reply_json(500, R"({"error":"删除失败"})");
    return reply_json(200, R"({"status":"success"})");
}

http::Reply handle_sms_delete(const http::Request& request)
{
    if (http::is_preflight(request))
        return http::reply_preflight(http::headers::preflight_get_post_delete);
    // The prefix is "/api/sms/" here, while sent messages use "/api/sms/sent/".
    const int id = path_id(request.path, "/api/sms/");
    if (id < 1)
        return reply_json(400, R"({"error":"无效的短信ID"})");
    if (store::delete_received_sms(id) != 0)
        return reply_json(500, R"({"error":"删除短信失败"})");
    return reply_json(200, R"({"status":"success","message":"短信已删除"})");
}

http::Reply handle_sms_config_get(const http::Request&)
{
    return reply_json(200, "{\"max_count\":" + std::to_string(store::max_count()) +
                               ",\"max_sent_count\":" + std::to_string(store::max_sent_count()) +
                               "}");
}

http::Reply handle_sms_config_set(const http::Request& request)
{
    if (http::is_preflight(request))
        return http::reply_preflight(http::headers::preflight_get_post);
    // A field that body_integer gives nothing for keeps the stored limit. For example,
    // {"max_count":20} with a stored sent limit of 5 checks and saves 20 and 5. Both limits are
    // checked before either is saved.
    const int inbox = body_integer(request.body, "max_count").value_or(store::max_count());
    const int sent = body_integer(request.body, "max_sent_count").value_or(store::max_sent_count());
    if (inbox < store::min_max_count || inbox > store::max_max_count)
        return reply_json(400, R"({"error":"收件箱最大存储数量必须在10-150之间"})");
    if (sent < store::min_max_sent_count || sent > store::max_max_sent_count)
        return reply_json(400, R"({"error":"发件箱最大存储数量必须在1-50之间"})");
    store::set_max_count(inbox);
    store::set_max_sent_count(sent);
    return reply_json(200, "{\"status\":\"success\",\"max_count\":" + std::to_string(inbox) +
                               ",\"max_sent_count\":" + std::to_string(sent) + "}");
}

http::Reply handle_webhook_get(const http::Request&)
{
    const store::WebhookSettings s = store::load_webhook_settings();
    // enabled is an int; any nonzero value reports true.
    return reply_json(200, std::string("{\"enabled\":") + boolean(s.enabled != 0) +
                               ",\"platform\":\"" + http::json_escape(s.platform) +
                               "\",\"url\":\"" + http::json_escape(s.url) + "\",\"body\":\"" +
                               http::json_escape(s.body) + "\",\"headers\":\"" +
                               http::json_escape(s.headers) + "\"}");
}

http::Reply handle_webhook_set(const http::Request& request)
{
    if (http::is_preflight(request))
        return http::reply_preflight(http::headers::preflight_get_post);
    constexpr std::size_t body_copy_size = 8192;
    // The body is cut to 8191 bytes before any field is read, so a key that starts past that point
    // is not seen.
    const std::string_view body = std::string_view(request.body).substr(0, body_copy_size - 1);
    // The stored settings are not loaded first, so every field is replaced by what this body
    // gives, including fields the body lacks.
    store::WebhookSettings settings;
    settings.enabled = body_enabled(body) ? 1 : 0;
    settings.platform = field(body, "platform", store::max_platform_bytes + 1);
    settings.url = field(body, "url", store::max_url_bytes + 1);
    settings.body = field(body, "body", store::max_body_bytes + 1);
    settings.headers = field(body, "headers", store::max_headers_bytes + 1);
    if (store::save_webhook_settings(settings) != 0)
        return reply_json(500, R"({"error":"保存配置失败"})");
    return reply_json(200, R"({"status":"success","message":"配置已保存"})");
}

http::Reply handle_webhook_test(const http::Request& request)
{
    if (http::is_preflight(request))
        return http::reply_preflight(http::headers::preflight_post);
    // Every nonzero result of send_test_notification gets the same 500 text, whatever the cause.
    if (send_test_notification() != 0)
        return reply_json(500, R"({"error":"Webhook未启用或URL为空"})");
    return reply_json(200, R"({"status":"success","message":"测试通知已发送"})");
}

http::Reply handle_sms_fix_get(const http::Request&)
{
    // This reports the flag kept by store and does not ask the modem.
    return reply_json(200, std::string("{\"enabled\":") +
                               boolean(store::read_receive_fix_flag() != 0) + "}");
}

http::Reply handle_sms_fix_set(const http::Request& request)
{
    if (http::is_preflight(request))
        return http::reply_preflight(http::headers::preflight_get_post);
    // The success body echoes the value that was applied; on a failure, enabled is not reported.
    const bool on = body_enabled(request.body);
    if (set_receive_fix(on) != 0)
        return reply_json(500, R"({"error":"设置失败，AT命令执行错误"})");
    return reply_json(200, std::string("{\"status\":\"success\",\"enabled\":") + boolean(on) +
                               ",\"message\":\"" +
                               (on ? "短信接收修复已开启" : "短信接收修复已关闭") + "\"}");
}

} // namespace sms
