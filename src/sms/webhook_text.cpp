/*
 * Produces the texts of a web-hook POST. fill_template substitutes placeholders in one
 * left-to-right pass, and parse_header_lines splits and filters the header text. curl_arguments
 * assembles the curl argv from the url and those lines, adding a default Content-Type when none is
 * given and capping the -H pairs.
 */
#include "sms/webhook_text.h"

#include <algorithm>

namespace sms {

std::string fill_template(std::string_view body_template, const TemplateValues& values)
{
    const std::pair<std::string_view, std::string_view> replacements[] = {
        {sender_placeholder, values.sender},
        {content_placeholder, values.content},
        {time_placeholder, values.time},
    };
    std::string out;
    std::size_t i = 0;
    // The loop stops once out reaches the limit, but a single substituted value can push past it,
    // which the resize below trims; e.g. at 4090 bytes a 20-byte content gives 4110, cut to 4095.
    while (i < body_template.size() && out.size() < max_filled_body_bytes) {
        const std::string_view rest = body_template.substr(i);
        // At each position the first placeholder that starts there wins; with no match, one
        // template byte is copied.
        const auto hit = std::find_if(std::begin(replacements), std::end(replacements),
                                      [&](const auto& r) { return rest.starts_with(r.first); });
        if (hit != std::end(replacements)) {
            out += hit->second;
            i += hit->first.size();
        } else {
            out += body_template[i++];
        }
    }
    if (out.size() > max_filled_body_bytes)
        out.resize(max_filled_body_bytes);
    return out;
}

std::vector<std::string> parse_header_lines(std::string_view headers)
{
    std::vector<std::string> lines;
    while (!headers.empty()) {
        const std::size_t end = headers.find('\n');
        std::string_view line = headers.substr(0, end);
        // With no line feed left, the whole remainder is consumed, so the loop ends after this
        // line.
        headers.remove_prefix(end == std::string_view::npos ? headers.size() : end + 1);

        const std::size_t start = line.find_first_not_of(" \r");
        if (start == std::string_view::npos)
            continue;
        line.remove_prefix(start);
        line = line.substr(0, line.find('\r'));
        if (line.find(':') == std::string_view::npos || line.front() == '@')
            continue;
        lines.emplace_back(line);
    }
    return lines;
}

bool needs_default_content_type(const std::vector<std::string>& header_lines)
{
    return std::none_of(header_lines.begin(), header_lines.end(), [](const std::string& line) {
        return line.find("Content-Type") != std::string::npos;
    });
}

std::optional<std::vector<std::string>> curl_arguments(std::string_view url,
                                                       std::vector<std::string> header_lines)
{
    if (url.empty() || url.front() == '@')
        return std::nullopt;
    if (header_lines.size() > max_header_pairs)
        header_lines.resize(max_header_pairs);
    const bool add_default = needs_default_content_type(header_lines);
    // With the list already full, the default would exceed max_header_pairs, so the last user line
    // is dropped: with N pairs allowed, N lines without Content-Type become N-1 plus the default.
    if (add_default && header_lines.size() == max_header_pairs)
        header_lines.pop_back(); // the default takes a pair of its own

    std::vector<std::string> argv = {"curl", "-s", "-X", "POST", "--url", std::string(url)};
    if (add_default) {
        argv.emplace_back("-H");
        argv.emplace_back(default_content_type);
    }
    for (std::string& line : header_lines) {
        argv.emplace_back("-H");
        argv.push_back(std::move(line));
    }
    argv.emplace_back("-d");
    argv.emplace_back("@-");
    return argv;
}

} // namespace sms
