/*
 * Serves the web UI files under ./dist. A path with no dot in its first 511 bytes always gets
 * index.html. Other paths go through resolve_static_path: it percent-decodes, rejects NUL and ".."
 * segments, resolves symlinks with realpath, keeps only results inside the real root, and swaps a
 * directory for its index.html. file_reply opens the file and builds an ETag from its mtime and
 * size. It answers 304 when If-None-Match matches, or else hands over the open fd as the body. The
 * Content-Type comes from the file's extension.
 */
#include "http/static_files.h"

#include "core/hex.h"

#include "http/replies.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>

namespace http {
namespace {

constexpr std::string_view dist_root = "./dist";
constexpr std::size_t path_look_limit = 511; // bytes of the path looked at for the dot


std::optional<std::string> percent_decode(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Only a '%' followed by two hex digits is decoded; "%4" at the end or "%zz" stay as
        // written. "%2e%2e" decodes to "..", which the parent-segment check then rejects.
        if (s[i] == '%' && i + 2 < s.size() && core::hex_digit_value(s[i + 1]) >= 0 &&
            core::hex_digit_value(s[i + 2]) >= 0) {
            out += static_cast<char>(core::hex_digit_value(s[i + 1]) * 16 + core::hex_digit_value(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    // A decoded NUL would silently shorten the path once it reaches the C calls through c_str().
    if (out.find('\0') != std::string::npos)
        return std::nullopt;
    return out;
}

bool has_parent_segment(std::string_view path)
{
    std::size_t start = 0;
    // The `<=` also checks the empty segment after a final '/'. "a/.." splits into "a" and "..",
    // which returns true.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (path.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

std::optional<std::string> real_path(const std::string& path)
{
    char buffer[PATH_MAX];
    // realpath fails for a missing file or a broken link, and the caller then answers 404.
    if (!::realpath(path.c_str(), buffer))
        return std::nullopt;
    return std::string(buffer);
}

bool is_within(const std::string& path, const std::string& root)
{
    // The '/' test keeps a sibling like "/srv/dist2" from counting as inside "/srv/dist".
    return path == root || (path.starts_with(root) && path[root.size()] == '/');
}

Reply not_found() { return reply(404, headers::static_file, "Not found\n"); }

Reply file_reply(const Request& request, const std::string& file)
{
    core::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return not_found();
    // For example, an mtime of 100 and a size of 512 give the tag "100.512", quotes included.
    const std::string etag = "\"" + std::to_string(static_cast<long long>(st.st_mtime)) + "." +
                             std::to_string(static_cast<long long>(st.st_size)) + "\"";
    Reply r = reply(200, headers::static_file, {});
    r.headers.emplace_back("Content-Type", mime_type(file));
    r.headers.emplace_back("ETag", etag);
    // The comparison is exact, so a list of tags or a weak tag does not match.
    if (request.header("If-None-Match") == etag) {
        // The 304 keeps the headers and has an empty body; the fd is closed when it goes out of
        // scope.
        r.status = 304;
        return r;
    }
    r.file = std::move(fd);
    r.file_size = static_cast<std::uint64_t>(st.st_size);
    return r;
}

} // namespace

std::optional<std::string> resolve_static_path(std::string_view root, std::string_view path)
{
    std::optional<std::string> decoded = percent_decode(path);
    if (!decoded || has_parent_segment(*decoded))
        return std::nullopt;
    std::optional<std::string> real_root = real_path(std::string(root));
    if (!real_root)
        return std::nullopt;
    // The separator is added only when the decoded path lacks a leading '/', so root and path join
    // with a single slash.
    std::string candidate = std::string(root) + (decoded->starts_with('/') ? "" : "/") + *decoded;
    std::optional<std::string> real = real_path(candidate);
    if (!real || !is_within(*real, *real_root))
        return std::nullopt;
    struct stat st {};
    if (::stat(real->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        // index.html is resolved and checked again, since it may itself be a symlink leading
        // outside the root.
        real = real_path(*real + "/index.html");
        if (!real || !is_within(*real, *real_root))
            return std::nullopt;
    }
    return real;
}

std::string_view mime_type(std::string_view file_name)
{
    struct Entry {
        std::string_view extension, type;
    };
    static constexpr Entry table[] = {
        {"html", "text/html; charset=utf-8"},  {"htm", "text/html; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},    {"js", "text/javascript; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"}, {"json", "application/json; charset=utf-8"},
        {"txt", "text/plain; charset=utf-8"},  {"svg", "image/svg+xml"},
        {"png", "image/png"},                  {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},                {"gif", "image/gif"},
        {"ico", "image/x-icon"},               {"webp", "image/webp"},
        {"woff", "font/woff"},                 {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},                   {"wasm", "application/wasm"},
        {"map", "application/json; charset=utf-8"}, {"webmanifest", "application/manifest+json"},
        {"xml", "text/xml; charset=utf-8"},    {"pdf", "application/pdf"},
        {"zip", "application/zip"},            {"gz", "application/gzip"},
    };
    const std::size_t slash = file_name.rfind('/');
    const std::size_t dot = file_name.rfind('.');
    // The dot must come after the last '/', so "v1.2/readme" has no extension. Matching uses the
    // text after the last dot and is case-sensitive, so "a.tar.gz" gives gzip and "A.PNG" gives
    // text/plain.
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        const std::string_view ext = file_name.substr(dot + 1);
        for (const Entry& e : table)
            if (e.extension == ext)
                return e.type;
    }
    return "text/plain; charset=utf-8";
}

Reply serve_web_ui(const Request& request)
{
    // Only the first 511 bytes are searched; a long path whose only dot lies beyond them gets
    // index.html.
    const std::string_view looked_at = std::string_view(request.path).substr(0, path_look_limit);
    if (looked_at.find('.') == std::string_view::npos)
        return file_reply(request, std::string(dist_root) + "/index.html");
    // The full path is resolved here, not just the bytes searched above.
    std::optional<std::string> file = resolve_static_path(dist_root, request.path);
    if (!file)
        return not_found();
    return file_reply(request, *file);
}

} // namespace http
