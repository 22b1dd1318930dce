#include "traffic/reboot_schedule.h"

#include "core/device_paths.h"
#include "core/text_file.h"
#include "core/unique_fd.h"
#include "http/replies.h"
#include "traffic/reboot_job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace traffic {
namespace {

// The table is small; anything past this is not a cron table of this device.
constexpr std::size_t table_read_size = 1 << 20;
constexpr mode_t new_table_mode = 0600; // what cron asks of root's table

std::optional<std::string> read_table()
{
    return core::read_text_file(core::device_path(core::paths::cron_table), table_read_size);
}

bool write_all(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Replaces the table as a whole: the new text goes to a temporary file beside it, which then
// takes the table's name, so the cron daemon never reads a half-written table.
bool write_table(std::string_view text)
{
    const std::string table = core::device_path(core::paths::cron_table);
    const std::string temporary = table + ".cellgate-XXXXXX";
    std::string name = temporary;
    core::UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd)
        return false;
    struct stat old {};
    const mode_t mode = ::stat(table.c_str(), &old) == 0 ? (old.st_mode & 07777) : new_table_mode;
    const bool written = ::fchmod(fd.get(), mode) == 0 && write_all(fd.get(), text) &&
                         ::fsync(fd.get()) == 0;
    fd.reset();
    if (!written || ::rename(name.c_str(), table.c_str()) != 0) {
        ::unlink(name.c_str());
        return false;
    }
    return true;
}

std::string device_time()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[64];
    const std::size_t n = std::strftime(text, sizeof text, device_time_format, &local);
    return std::string(text, n);
}

} // namespace

http::Reply handle_get_reboot_job(const http::Request& request)
{
    if (http::is_preflight(request))
        return http::reply_preflight();
    const std::string time = device_time();
    const std::optional<std::string> table = read_table();
    return http::reply_json(200, reboot_job_body(table ? find_reboot_job(*table) : std::nullopt, time));
}

http::Reply handle_set_reboot(const http::Request& request)
{
    if (http::is_preflight(request))
        return http::reply_preflight();
    const std::optional<RebootSchedule> schedule = read_reboot_query(request.query);
    if (request.query.empty() || !schedule)
        return http::reply_json(400, std::string(missing_parameters_body));
    for (std::string_view directory : {core::paths::cron_spool, core::paths::cron_crontabs}) {
        const std::string path = core::device_path(directory);
        if (::mkdir(path.c_str(), 0755) == 0)
            ::chmod(path.c_str(), 0755); // whatever the umask
    }
    // The old job goes and the new one comes in one replacement of the table.
    if (!write_table(replace_reboot_job(read_table().value_or(""), *schedule)))
        return http::reply_json(500, std::string(add_job_failed_body));
    return http::reply_json(200, std::string(job_added_body));
}

http::Reply handle_clean_cron(const http::Request& request)
{
    if (http::is_preflight(request))
        return http::reply_preflight();
    if (std::optional<std::string> table = read_table())
        write_table(remove_reboot_jobs(*table));
    return http::reply_json(200, std::string(clean_reboot_body));
}

} // namespace traffic
