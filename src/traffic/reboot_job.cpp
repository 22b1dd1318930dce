/*
 * Turns a reboot request into a cron job line and edits cron table text around it, working only on
 * strings and never touching a file. read_reboot_query checks the three values, reboot_job_line
 * builds the line, and replace_reboot_job appends that line to whatever remove_reboot_jobs keeps.
 * find_reboot_job and reboot_job_body report the job already in place, and for_each_line is the
 * single line splitter that the finder and the remover share.
 */
#include "traffic/reboot_job.h"

#include "http/json_text.h"
#include "traffic/query_values.h"

#include <algorithm>

namespace traffic {
namespace {

// A schedule value: refused rather than cut when longer than its cap, since a cut list such as
// "0,15,30,45" -> "0,15,30" would be a different schedule than the one asked for.
std::optional<std::string> schedule_value(std::string_view query, std::string_view name,
                                          std::size_t max_bytes)
{
    const std::optional<std::string_view> value = query_field(query, name);
    // The length is checked on the value as given, before any cut: a 32-byte day value is refused,
    // while a 31-byte one goes on to the character check.
    if (!value || value->size() > max_bytes || !cron_field_valid(*value))
        return std::nullopt;
    return std::string(*value);
}

// Calls visit(line) for every line of the table; each line keeps its line feed, if it has one.
template <typename Visit>
void for_each_line(std::string_view table, Visit visit)
{
    while (!table.empty()) {
        const std::size_t end = table.find('\n');
        // The length includes the line feed, so joining the visited lines rebuilds the table byte
        // for byte; a last line without a line feed is visited whole.
        const std::size_t length = end == std::string_view::npos ? table.size() : end + 1;
        visit(table.substr(0, length));
        table.remove_prefix(length);
    }
}

} // namespace

bool cron_field_valid(std::string_view value)
{
    return !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '*' || c == ',' || c == '-' || c == '/';
    });
}

std::optional<RebootSchedule> read_reboot_query(std::string_view query)
{
    std::optional<std::string> day = schedule_value(query, "day", max_day_bytes);
    std::optional<std::string> hour = schedule_value(query, "hour", max_hour_bytes);
    std::optional<std::string> minute = schedule_value(query, "minute", max_minute_bytes);
    if (!day || !hour || !minute)
        return std::nullopt;
    return RebootSchedule{std::move(*day), std::move(*hour), std::move(*minute)};
}

std::string reboot_job_line(const RebootSchedule& schedule)
{
    // Day "1-5", hour "3" and minute "30" give "30 3 * * 1-5 /sbin/reboot\n".
    return schedule.minute + ' ' + schedule.hour + " * * " + schedule.day + ' ' +
           std::string(reboot_command) + '\n';
}

std::optional<std::string> find_reboot_job(std::string_view table)
{
    std::optional<std::string> job;
    for_each_line(table, [&](std::string_view line) {
        // Once a job is taken, every later line returns at once, so a second reboot line never
        // replaces the first.
        if (job || line.find(reboot_command) == std::string_view::npos)
            return;
        if (line.ends_with('\n'))
            line.remove_suffix(1);
        job = std::string(line.substr(0, std::min(line.size(), max_job_line_bytes)));
    });
    return job;
}

std::string remove_reboot_jobs(std::string_view table)
{
    std::string kept;
    kept.reserve(table.size());
    for_each_line(table, [&](std::string_view line) {
        // The mark is broader than the command, so a line such as "# reboot nightly" is dropped as
        // well.
        if (line.find(reboot_line_mark) == std::string_view::npos)
            kept += line;
    });
    return kept;
}

std::string replace_reboot_job(std::string_view table, const RebootSchedule& schedule)
{
    std::string updated = remove_reboot_jobs(table);
    // An empty table gets no line feed added, so the result is the job line alone.
    if (!updated.empty() && updated.back() != '\n')
        updated += '\n';
    updated += reboot_job_line(schedule);
    return updated;
}

std::string reboot_job_body(const std::optional<std::string>& job, std::string_view time)
{
    const bool found = job && !job->empty();
    return std::string(found ? "{\"success\":true,\"job\":\"" : "{\"success\":false,\"job\":\"") +
           (found ? http::json_escape(*job) : std::string()) + "\",\"time\":\"" +
           http::json_escape(time) + "\"}";
}

} // namespace traffic
