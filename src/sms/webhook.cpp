#include "sms/webhook.h"

#include "core/run_command.h"
#include "sms/webhook_text.h"
#include "store/local_time.h"
#include "store/settings.h"

#include <chrono>
#include <ctime>

namespace sms {
namespace {

// A web hook that has not answered by then never will.
constexpr std::chrono::seconds post_time_limit{60};

} // namespace

void forward_sms(const store::ReceivedSms& message)
{
    const store::WebhookSettings& settings = store::webhook_settings();
    if (!settings.enabled || settings.url.empty())
        return;
    const std::string time = store::local_time_text(message.timestamp, webhook_time_format);
    std::optional<std::vector<std::string>> argv =
        curl_arguments(settings.url, parse_header_lines(settings.headers));
    if (!argv)
        return;
    core::BackgroundOptions options;
    // Each POST reads its own body from its standard input: no shared file, no mixing.
    options.input = fill_template(settings.body, {message.sender, message.content, time});
    options.time_limit = post_time_limit;
    core::run_background(*argv, std::move(options));
}

int send_test_notification()
{
    const store::WebhookSettings& settings = store::webhook_settings();
    if (!settings.enabled || settings.url.empty())
        return -1;
    store::ReceivedSms test;
    test.sender = test_sender;
    test.content = test_content;
    test.timestamp = static_cast<std::int64_t>(std::time(nullptr));
    forward_sms(test);
    return 0;
}

} // namespace sms
