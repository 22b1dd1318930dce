/*
 * Keeps the two message limits and the web-hook settings in memory and writes them to sms_config
 * and webhook_config. Setters check the range, write, and only then update memory, so a failed
 * write leaves the old values in force. The limits and the receive-fix flag share one row written
 * whole, so each write carries the other values along: limits from memory, the flag read back from
 * the database.
 */
#include "store/settings.h"

#include "store/database.h"

#include <atomic>

namespace store {
namespace {

constexpr std::size_t limits_output_size = 128;
constexpr std::size_t fix_output_size = 64;

// Read by the main thread only; atomics keep a reader on another thread sound all the same.
std::atomic<int> limit_received{default_max_count};
std::atomic<int> limit_sent{default_max_sent_count};
WebhookSettings webhook_in_force;

SmsLimits limits() { return {limit_received.load(), limit_sent.load()}; }

int write_sms_config(SmsLimits values, int flag)
{
    std::lock_guard guard(db_mutex());
    return db_exec(write_sms_config_sql(values, flag));
}

} // namespace

int max_count() { return limit_received; }
int max_sent_count() { return limit_sent; }

void load_sms_limits()
{
    std::string output;
    if (db_query(sms_limits_query, output, limits_output_size) != 0)
        return;
    // Passing the limits in memory lets read_sms_limits keep any value that is missing or not
    // above 0.
    const SmsLimits loaded = read_sms_limits(output, limits());
    limit_received = loaded.max_count;
    limit_sent = loaded.max_sent_count;
}

int set_max_count(int n)
{
    if (n < min_max_count || n > max_max_count)
        return -1;
    // The flag is read, by a query that locks db_mutex itself, while the arguments are evaluated,
    // before write_sms_config takes its guard; reading it under that guard would lock the same
    // std::mutex twice.
    if (write_sms_config({n, limit_sent}, read_receive_fix_flag()) != 0)
        return -1;
    limit_received = n;
    return 0;
}

int set_max_sent_count(int n)
{
    if (n < min_max_sent_count || n > max_max_sent_count)
        return -1;
    if (write_sms_config({limit_received, n}, read_receive_fix_flag()) != 0)
        return -1;
    limit_sent = n;
    return 0;
}

int read_receive_fix_flag()
{
    std::string output;
    if (db_query(receive_fix_query, output, fix_output_size) != 0)
        return 0;
    return read_receive_fix(output);
}

int write_receive_fix_flag(int flag) { return write_sms_config(limits(), flag); }

const WebhookSettings& webhook_settings() { return webhook_in_force; }

WebhookSettings load_webhook_settings()
{
    std::string output;
    if (db_query(webhook_query, output, webhook_capture_size) != 0)
        output.clear();
    return read_webhook_row(output);
}

int save_webhook_settings(const WebhookSettings& settings)
{
    int result;
    {
        std::lock_guard guard(db_mutex());
        result = db_exec(save_webhook_sql(settings));
    }
    if (result == 0)
        webhook_in_force = settings;
    return result;
}

void use_webhook_settings(const WebhookSettings& settings) { webhook_in_force = settings; }

} // namespace store
