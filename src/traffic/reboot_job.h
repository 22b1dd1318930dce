// The scheduled reboot as one job line of root's cron table: reading a /api/set/reboot query,
// building the line, finding the job in the table text, the table text with the job replaced or
// removed, and the bodies of /api/get/first-reboot, /api/set/reboot and /api/claen/cron.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace traffic {

inline constexpr std::string_view reboot_command = "/sbin/reboot";
// Every line of the table that contains this text is removed with the job.
inline constexpr std::string_view reboot_line_mark = "reboot";

// Caps of the request values, and of the job line a read reports.
inline constexpr std::size_t max_day_bytes = 31;
inline constexpr std::size_t max_hour_bytes = 7;
inline constexpr std::size_t max_minute_bytes = 7;
inline constexpr std::size_t max_job_line_bytes = 255;

// strftime format of the device time in the /api/get/first-reboot body (local time).
inline constexpr const char* device_time_format = "%Y-%m-%d %H:%M:%S";

struct RebootSchedule {
    std::string day;    // day-of-week field
    std::string hour;   // hour field
    std::string minute; // minute field
};

// True when the value is not empty and every byte is one of a cron time field's: digits, '*',
// ',', '-' and '/'.
bool cron_field_valid(std::string_view value);

// day=, hour= and minute= of the raw query (found anywhere in it, no percent decoding). nullopt
// when a value is missing, empty, longer than its cap or not a valid cron time field.
std::optional<RebootSchedule> read_reboot_query(std::string_view query);

// "<minute> <hour> * * <day> /sbin/reboot\n".
std::string reboot_job_line(const RebootSchedule& schedule);

// The first line of the table that contains "/sbin/reboot", without its line feed, cut to
// max_job_line_bytes; nullopt when no line does.
std::optional<std::string> find_reboot_job(std::string_view table);

// The table without every line that contains "reboot"; all other lines stay as they are.
std::string remove_reboot_jobs(std::string_view table);

// The table with every "reboot" line removed and the schedule's job line appended; a last line
// that lacked its line feed gets one, so the job always starts a line of its own.
std::string replace_reboot_job(std::string_view table, const RebootSchedule& schedule);

// {"success":true,"job":"<job>","time":"<time>"}, or with "success":false and an empty job when
// there is none (or it is empty). The job is escaped for JSON.
std::string reboot_job_body(const std::optional<std::string>& job, std::string_view time);

inline constexpr std::string_view missing_parameters_body =
    R"({"success":false,"msg":"Missing parameters"})";
inline constexpr std::string_view add_job_failed_body =
    R"({"success":false,"msg":"Failed to add job"})";
inline constexpr std::string_view job_added_body = R"({"success":true,"msg":"Reboot job added"})";
inline constexpr std::string_view clean_reboot_body = R"({"success":true,"msg":"Clean Reboot"})";

} // namespace traffic
