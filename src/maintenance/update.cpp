/*
 * Drives the update through files it shares between requests: the package path and the unpack
 * directory from device_path. The upload or download handler puts the package in place, extract
 * unpacks it into the directory, and install runs install_script, then reboots two seconds after
 * the reply. Each step checks that the one before it left its file, so the steps must come in that
 * order. The check handler fetches the manifest from the configured or default address and
 * compares its version with the running one.
 */
#include "maintenance/update.h"

#include "core/device_paths.h"
#include "core/run_command.h"
#include "core/unique_fd.h"
#include "http/json_text.h"
#include "http/replies.h"
#include "maintenance/multipart.h"
#include "maintenance/power.h"
#include "maintenance/update_text.h"
#include "store/database.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace maintenance {
namespace {

constexpr std::chrono::seconds download_time_limit{300};
constexpr std::chrono::seconds unpack_time_limit{120};
constexpr std::chrono::seconds install_time_limit{600};
constexpr std::chrono::seconds manifest_time_limit{30};
constexpr std::chrono::seconds small_time_limit{30};
// Cap on the output that run keeps from a command.
constexpr std::size_t output_size = 2048;
constexpr std::size_t manifest_size = 4096;
constexpr guint reboot_delay_ms = 2000;

std::string package() { return core::device_path(core::paths::update_package); }
std::string directory() { return core::device_path(core::paths::update_directory); }

// With no out, the command's output goes to a scratch string and is thrown away.
int run(const std::vector<std::string>& argv, std::chrono::seconds limit, std::string* out = nullptr)
{
    std::string scratch;
    return core::run_command(out ? *out : scratch, output_size, argv, limit);
}

// Removes both the old package and the old unpacked files, so a new package never mixes with stale
// ones; the results of rm are ignored.
void clear_update_files()
{
    run({"rm", "-rf", package()}, small_time_limit);
    run({"rm", "-rf", directory()}, small_time_limit);
}

bool non_empty_file(const std::string& path)
{
    struct stat st {};
    // lstat does not follow a link, so a symbolic link at the package path fails as not a regular
    // file; an empty file fails too.
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// Only web addresses are fetched: no option, no local file, no other protocol.
bool is_web_url(std::string_view url)
{
    const auto starts = [&](std::string_view prefix) {
        return url.size() > prefix.size() &&
               g_ascii_strncasecmp(url.data(), prefix.data(), prefix.size()) == 0;
    };
    return starts("http://") || starts("https://");
}

// Fetches a web address into a file (or to standard output when path is "-") with curl, or
// wget when curl fails. Both check the server's certificate; the address is only ever read as
// an address, and redirects stay on http and https.
int fetch(const std::string& url, const std::string& path, std::chrono::seconds limit,
          std::string& output, std::size_t size)
{
    if (!is_web_url(url))
        return -1;
    // --url keeps the address from being read as an option, and --proto-redir keeps -L redirects
    // on http and https.
    if (core::run_command(output, size,
                          {"curl", "-s", "-L", "--proto", "=http,https", "--proto-redir",
                           "=http,https", "-o", path, "--url", url},
                          limit) == 0)
        return 0;
    // "--" ends wget's options, so the address stays an address.
    return core::run_command(output, size, {"wget", "-q", "-O", path, "--", url}, limit);
}

int download_update(const std::string& url)
{
    // Clearing first means a failed download leaves no older package for extract to take.
    clear_update_files();
    std::string output;
    if (fetch(url, package(), download_time_limit, output, 1024) != 0)
        return -1;
    // A fetch that exits 0 but leaves no non-empty regular file still counts as a failure.
    return non_empty_file(package()) ? 0 : -1;
}

int extract_update()
{
    if (!non_empty_file(package()))
        return -1;
    // Recreating the directory from empty keeps files from an earlier unpack out of this install.
    run({"rm", "-rf", directory()}, small_time_limit);
    run({"mkdir", "-p", directory()}, small_time_limit);
    // unzip leaves out "../" and absolute names, so nothing lands outside the directory.
    if (run({"unzip", "-o", package(), "-d", directory()}, unpack_time_limit) == 0)
        return 0;
    // busybox's unzip is the fallback when unzip is missing or fails.
    return run({"busybox", "unzip", "-o", package(), "-d", directory()}, unpack_time_limit) == 0 ? 0
                                                                                                : -1;
}

int run_install_script(std::string& output)
{
    const std::string script = core::device_path(core::paths::install_script);
    if (::access(script.c_str(), F_OK) != 0) {
        // The error text stands in for the script output, so the failure body says why.
        output = std::string(install_script_missing_text);
        return -1;
    }
    run({"chmod", "+x", script}, small_time_limit);
    // Running through sh means the script does not depend on chmod having worked.
    return run({"sh", script}, install_time_limit, &output);
}

gboolean reboot_later(gpointer)
{
    reboot_device();
    // G_SOURCE_REMOVE makes the timeout fire just once.
    return G_SOURCE_REMOVE;
}

std::string manifest_url()
{
    std::string url;
    // A failed config read or an empty value falls back to the default address.
    if (store::config_get("update_manifest_url", url, 1024) != 0 || url.empty())
        url = std::string(default_update_manifest_url);
    return url;
}

} // namespace

http::Reply handle_update_version(const http::Request& request)
{
    if (http::is_preflight(request))
        return http::reply_preflight(http::headers::preflight_get);
    return http::reply_json(200, update_version_body());
}

http::Reply handle_update_upload(const http::Request& request)
{
    if (http::is_preflight(request))
        return http::reply_preflight(http::headers::preflight_post);
    // The file is a view into request.body; a missing boundary or file part gives the 400.
    const std::optional<std::string_view> file =
        uploaded_file(request.header("Content-Type"), request.body);
    if (!file)
        return http::reply_json(400, std::string(upload_no_file_body));
    // Clearing first is needed because O_EXCL fails on any leftover package.
    clear_update_files();
    // A fresh file of our own: never through a link someone left at the package's name.
    core::UniqueFd fd(::open(package().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd)
        return http::reply_json(500, std::string(upload_create_failed_body));
    std::string_view rest = *file;
    // Partial writes advance through the data and EINTR retries; a failed write closes and unlinks
    // the half-written file, so extract cannot find it.
    while (!rest.empty()) {
        const ssize_t n = ::write(fd.get(), rest.data(), rest.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fd.reset();
            ::unlink(package().c_str());
            return http::reply_json(500, std::string(upload_create_failed_body));
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // The size reported is the byte count of the uploaded part.
    return http::reply_json(200, upload_success_body(file->size()));
}

http::Reply handle_update_download(const http::Request& request)
{
    if (http::is_preflight(request))
        return http::reply_preflight(http::headers::preflight_post);
    std::string url;
    http::json_get_raw_string(request.body, "url", url, max_download_url_bytes + 1);
    if (url.empty())
        return http::reply_json(400, std::string(download_no_url_body));
    if (download_update(url) != 0)
        return http::reply_json(500, std::string(download_failed_body));
    return http::reply_json(200, std::string(download_success_body));
}

http::Reply handle_update_extract(const http::Request& request)
{
    if (http::is_preflight(request))
        return http::reply_preflight(http::headers::preflight_post);
    if (extract_update() != 0)
        return http::reply_json(500, std::string(extract_failed_body));
    return http::reply_json(200, std::string(extract_success_body));
}

http::Reply handle_update_install(const http::Request& request)
{
    if (http::is_preflight(request))
        return http::reply_preflight(http::headers::preflight_post);
    std::string output;
    if (run_install_script(output) != 0)
        return http::reply_json(500, install_failed_body(output));
    http::Reply reply = http::reply_json(200, install_success_body(output));
    // Tells the client the connection ends with this reply, since the device is about to restart.
    reply.headers.emplace_back("Connection", "close");
    // The reply leaves first; the device reboots two seconds later.
    reply.after_reply = [] { g_timeout_add(reboot_delay_ms, reboot_later, nullptr); };
    return reply;
}

http::Reply handle_update_check(const http::Request& request)
{
    if (http::is_preflight(request))
        return http::reply_preflight(http::headers::preflight_get_post);
    std::string text;
    // The "-" path sends the manifest to text, capped at manifest_size bytes; a fetch failure and
    // an unreadable manifest give the same 500 body.
    if (fetch(manifest_url(), "-", manifest_time_limit, text, manifest_size) != 0)
        return http::reply_json(500, std::string(check_failed_body));
    const std::optional<UpdateInfo> info = read_update_manifest(text);
    if (!info)
        return http::reply_json(500, std::string(check_failed_body));
    return http::reply_json(200, update_check_body(*info));
}

} // namespace maintenance
