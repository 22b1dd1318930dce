// The raw query strings of /api/set/total and /api/set/reboot, and the cron table edits the
// scheduled reboot makes.
//
// Input: the query string, a separator, the cron table text.
#include "support.h"

#include "traffic/query_values.h"
#include "traffic/reboot_job.h"
#include "traffic/traffic_text.h"

#include <string>

namespace {

std::size_t count_lines_with(std::string_view table, std::string_view text)
{
    // A last line with no '\n' is still counted. A trailing '\n' opens no empty line. Example:
    // "a\nab\n" with "b" gives 1.
    std::size_t count = 0;
    while (!table.empty()) {
        const std::size_t end = table.find('\n');
        if (table.substr(0, end).find(text) != std::string_view::npos)
            ++count;
        table.remove_prefix(end == std::string_view::npos ? table.size() : end + 1);
    }
    return count;
}

void check_query(std::string_view query)
{
    // Field views must lie inside the part before the first NUL, so query_field is held to not
    // reading past a NUL.
    const std::string_view terminated = query.substr(0, query.find('\0'));
    for (const std::string_view name : {"switch", "much", "day", "hour", "minute"}) {
        const auto field = traffic::query_field(query, name);
        if (!field)
            continue;
        FUZZ_CHECK(!field->empty());
        // The length 2 is needed because a plain "&\0" literal would stop at the NUL and look for
        // '&' only.
        FUZZ_CHECK(field->find_first_of(std::string_view("&\0", 2)) == std::string_view::npos);
        FUZZ_CHECK(fuzz::lies_within(*field, terminated));
        // A field that exists must also give a value, cut to at most 7 bytes and taken from the
        // field's start.
        const auto value = traffic::query_value(query, name, 7);
        FUZZ_CHECK(value && value->size() <= 7 && field->starts_with(*value));
    }

    const auto settings = traffic::read_set_total_query(query);
    // Settings are read exactly when both switch and much are present, whatever their values.
    FUZZ_CHECK(settings.has_value() == (traffic::query_field(query, "switch").has_value() &&
                                        traffic::query_field(query, "much").has_value()));
    if (settings) {
        FUZZ_CHECK(fuzz::valid_json(traffic::traffic_settings_body(*settings)));
        FUZZ_CHECK(traffic::format_bytes(settings->limit).size() <= traffic::max_formatted_bytes);
    }
}

void check_table(std::string_view query, std::string_view table)
{
    const std::optional<std::string> job = traffic::find_reboot_job(table);
    // A found job is one line copied from the table. With none found, the reboot command must
    // appear nowhere in the table.
    if (job) {
        FUZZ_CHECK(job->size() <= traffic::max_job_line_bytes);
        FUZZ_CHECK(job->find('\n') == std::string::npos);
        FUZZ_CHECK(table.find(*job) != std::string_view::npos);
    } else {
        FUZZ_CHECK(table.find(traffic::reboot_command) == std::string_view::npos);
    }
    FUZZ_CHECK(fuzz::valid_json(traffic::reboot_job_body(job, table)));

    // Removal must leave no mark, never grow the table and change nothing on a second pass. A
    // table without the mark must come back unchanged.
    const std::string kept = traffic::remove_reboot_jobs(table);
    FUZZ_CHECK(kept.find(traffic::reboot_line_mark) == std::string::npos);
    FUZZ_CHECK(kept.size() <= table.size());
    FUZZ_CHECK(traffic::remove_reboot_jobs(kept) == kept);
    if (table.find(traffic::reboot_line_mark) == std::string_view::npos)
        FUZZ_CHECK(kept == table);

    // Whatever the table held, the new one carries exactly one reboot job, as its last line.
    const std::optional<traffic::RebootSchedule> asked = traffic::read_reboot_query(query);
    if (asked) {
        for (const std::string* value : {&asked->day, &asked->hour, &asked->minute})
            FUZZ_CHECK(traffic::cron_field_valid(*value));
        FUZZ_CHECK(asked->day.size() <= traffic::max_day_bytes);
        FUZZ_CHECK(asked->hour.size() <= traffic::max_hour_bytes);
        FUZZ_CHECK(asked->minute.size() <= traffic::max_minute_bytes);
    }
    // A query that gives no usable schedule still gets a table edit, with this fallback schedule.
    const traffic::RebootSchedule schedule = asked.value_or(traffic::RebootSchedule{"*", "3", "0"});
    const std::string line = traffic::reboot_job_line(schedule);
    const std::string updated = traffic::replace_reboot_job(table, schedule);
    FUZZ_CHECK(count_lines_with(updated, traffic::reboot_command) == 1);
    FUZZ_CHECK(count_lines_with(updated, traffic::reboot_line_mark) == 1);
    FUZZ_CHECK(updated.ends_with(line));
    // The new job either is the whole table or starts right after a newline, so it never joins the
    // line before it.
    FUZZ_CHECK(updated.size() == line.size() || updated[updated.size() - line.size() - 1] == '\n');
    FUZZ_CHECK(updated.starts_with(kept));
    // Reading the new table back finds the job line minus its final byte.
    FUZZ_CHECK(traffic::find_reboot_job(updated) == line.substr(0, line.size() - 1));
}

} // namespace

// The query feeds both checks, because check_table also builds the schedule it writes from it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    const std::string_view query = input.part();
    const std::string_view table = input.rest();

    check_query(query);
    check_table(query, table);
    return 0;
}
