#include "maintenance/multipart.h"

#include <algorithm>
#include <cstddef>

namespace maintenance {
namespace {

constexpr std::string_view crlf = "\r\n";
constexpr std::string_view blanks = " \t";

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

std::string_view trim(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The value of parameter `name` in a header value of the form "type; a=1; b="x;y"". Quoted values
// lose their quotes and backslash escapes. nullopt when it is missing or the quoting is broken.
std::optional<std::string> header_parameter(std::string_view value, std::string_view name)
{
    std::size_t i = value.find(';');
    while (i != std::string_view::npos && i < value.size()) {
        ++i; // past the ';'
        const std::size_t end_of_name = value.find_first_of("=;", i);
        const std::string_view key =
            trim(value.substr(i, end_of_name == std::string_view::npos ? value.npos : end_of_name - i));
        if (end_of_name == std::string_view::npos)
            return std::nullopt;
        i = end_of_name;
        if (value[i] == ';')
            continue; // a parameter without a value
        i = value.find_first_not_of(blanks, i + 1);
        std::string parsed;
        if (i == std::string_view::npos) {
            i = value.size();
        } else if (value[i] == '"') {
            for (++i;; ++i) {
                if (i >= value.size())
                    return std::nullopt; // unterminated quoted text
                if (value[i] == '"')
                    break;
                if (value[i] == '\\' && i + 1 < value.size())
                    ++i;
                parsed += value[i];
            }
            i = value.find(';', i + 1);
        } else {
            const std::size_t end = value.find(';', i);
            parsed = trim(value.substr(i, end == std::string_view::npos ? value.npos : end - i));
            i = end;
        }
        if (same_ignoring_case(key, name))
            return parsed;
    }
    return std::nullopt;
}

struct Delimiter {
    std::size_t begin; // where the delimiter (with the CRLF before it) starts
    std::size_t after; // just past the delimiter line
    bool close;        // "--boundary--": no part follows
};

// The first delimiter that starts at or after `from`: "--boundary" at the very start of the body,
// or "CRLF--boundary" anywhere; followed by "--", or by blanks and a CRLF. Anything else that
// merely contains the boundary text is data.
std::optional<Delimiter> find_delimiter(std::string_view body, std::string_view dash_boundary,
                                        std::size_t from)
{
    std::size_t candidate = from;
    bool at_start = from == 0 && body.starts_with(dash_boundary);
    const std::string line_start = std::string(crlf) + std::string(dash_boundary);
    for (;;) {
        std::size_t end;
        if (at_start) {
            end = dash_boundary.size();
            candidate = 0;
        } else {
            candidate = body.find(line_start, candidate);
            if (candidate == std::string_view::npos)
                return std::nullopt;
            end = candidate + line_start.size();
        }
        const std::string_view rest = body.substr(end);
        if (rest.starts_with("--"))
            return Delimiter{candidate, end + 2, true};
        const std::size_t padding = std::min(rest.find_first_not_of(blanks), rest.size());
        if (rest.substr(padding).starts_with(crlf))
            return Delimiter{candidate, end + padding + crlf.size(), false};
        if (!at_start)
            ++candidate;
        at_start = false;
    }
}

// Name and file name from the part's header block (header names in any case).
void read_part_headers(std::string_view headers, MultipartPart& part)
{
    while (!headers.empty()) {
        const std::size_t end = headers.find(crlf);
        const std::string_view line = headers.substr(0, end);
        headers.remove_prefix(end == std::string_view::npos ? headers.size() : end + crlf.size());
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos ||
            !same_ignoring_case(trim(line.substr(0, colon)), "Content-Disposition"))
            continue;
        const std::string_view value = line.substr(colon + 1);
        part.name = header_parameter(value, "name").value_or("");
        part.filename = header_parameter(value, "filename").value_or("");
        return;
    }
}

} // namespace

std::optional<std::string> multipart_boundary(std::string_view content_type)
{
    const std::string_view type = trim(content_type.substr(0, content_type.find(';')));
    constexpr std::string_view multipart = "multipart/";
    if (type.size() <= multipart.size() ||
        !same_ignoring_case(type.substr(0, multipart.size()), multipart))
        return std::nullopt;
    std::optional<std::string> boundary = header_parameter(content_type, "boundary");
    if (!boundary || boundary->empty())
        return std::nullopt;
    return boundary;
}

std::optional<MultipartPart> first_file_part(std::string_view body, std::string_view boundary)
{
    if (boundary.empty())
        return std::nullopt;
    const std::string dash_boundary = "--" + std::string(boundary);
    std::optional<Delimiter> delimiter = find_delimiter(body, dash_boundary, 0);
    while (delimiter && !delimiter->close) {
        const std::size_t start = delimiter->after;
        // The CRLF that ends the delimiter line may also be the one that opens the next.
        const std::optional<Delimiter> next = find_delimiter(body, dash_boundary, start - 2);
        if (!next)
            return std::nullopt; // cut off before its closing delimiter
        if (next->begin >= start) {
            const std::string_view whole = body.substr(start, next->begin - start);
            std::optional<std::string_view> headers;
            std::string_view content;
            if (whole.starts_with(crlf)) {
                headers = std::string_view();
                content = whole.substr(crlf.size());
            } else if (const std::size_t end = whole.find("\r\n\r\n"); end != std::string_view::npos) {
                headers = whole.substr(0, end);
                content = whole.substr(end + 4);
            }
            if (headers) {
                MultipartPart part;
                read_part_headers(*headers, part);
                if (!part.filename.empty()) {
                    part.content = content;
                    return part;
                }
            }
        }
        delimiter = next;
    }
    return std::nullopt;
}

std::optional<std::string_view> uploaded_file(std::string_view content_type,
                                              std::string_view body)
{
    const std::optional<std::string> boundary = multipart_boundary(content_type);
    if (!boundary)
        return std::nullopt;
    const std::optional<MultipartPart> part = first_file_part(body, *boundary);
    if (!part)
        return std::nullopt;
    return part->content;
}

} // namespace maintenance
