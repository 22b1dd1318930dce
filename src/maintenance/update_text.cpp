/*
 * Turns the release manifest into an UpdateInfo, orders version strings, and builds the JSON
 * bodies of the update endpoints. read_update_manifest parses with exceptions off, then reads each
 * field through a checker that gives an empty or zero value on anything unexpected.
 * compare_versions walks both versions one component at a time through next_component and
 * compare_components; has_update and update_check_body rely on it. The install bodies escape the
 * script output through json_escape at a fixed buffer size.
 */
#include "maintenance/update_text.h"

#include "http/json_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace maintenance {
namespace {

using json = nlohmann::json;

std::string text_field(const json& manifest, const char* key, std::size_t max_bytes)
{
    const auto found = manifest.find(key);
    if (found == manifest.end() || !found->is_string())
        return {};
    const std::string& value = found->get_ref<const std::string&>();
    // A text over its cap is dropped, not cut: a 32-byte version becomes empty, and the manifest
    // is then refused.
    return value.size() <= max_bytes ? value : std::string();
}

std::int64_t size_field(const json& manifest)
{
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const auto found = manifest.find("size");
    if (found == manifest.end())
        return 0;
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        // Unsigned values above the int64 range are held at max instead of wrapping.
        return value > static_cast<std::uint64_t>(max) ? max : static_cast<std::int64_t>(value);
    }
    if (found->is_number_integer())
        return std::max<std::int64_t>(found->get<std::int64_t>(), 0);
    if (found->is_number_float()) {
        const double value = found->get<double>();
        // Comparisons with NaN are false, so NaN joins zero and negatives at 0.
        if (!(value > 0)) // also NaN
            return 0;
        // Values at or past the threshold saturate at max instead of being cast; smaller ones lose
        // their fraction.
        return value >= 9.2233720368547758e18 ? max : static_cast<std::int64_t>(value);
    }
    return 0;
}

// The next dot-separated component of a version, removed from it; "" once it is used up.
std::string_view next_component(std::string_view& version)
{
    const std::size_t dot = version.find('.');
    const std::string_view component = version.substr(0, dot);
    // For "1.10", this returns "1" and leaves "10"; a trailing dot leaves "", which then reads as
    // a missing component.
    version.remove_prefix(dot == std::string_view::npos ? version.size() : dot + 1);
    return component;
}

int sign(int value) { return (value > 0) - (value < 0); }

int compare_components(std::string_view a, std::string_view b)
{
    const auto split = [](std::string_view component) {
        std::size_t digits = 0;
        while (digits < component.size() && component[digits] >= '0' && component[digits] <= '9')
            ++digits;
        std::string_view number = component.substr(0, digits);
        // Leading zeros are stripped, so "010" and "10" match; a missing or non-numeric start
        // gives "", the same as "0".
        number.remove_prefix(std::min(number.find_first_not_of('0'), number.size()));
        return std::pair{number, component.substr(digits)};
    };
    const auto [number_a, rest_a] = split(a);
    const auto [number_b, rest_b] = split(b);
    // With no leading zeros, a longer digit string is the larger number: "10" against "9" gives 1
    // without any digit compare.
    if (number_a.size() != number_b.size())
        return number_a.size() < number_b.size() ? -1 : 1;
    if (const int order = number_a.compare(number_b); order != 0)
        return sign(order);
    // The rest breaks ties by bytes, an empty rest sorting first: "0a" against "0" gives 1.
    return sign(rest_a.compare(rest_b));
}

std::string escaped_output(std::string_view output)
{
    return http::json_escape(output, install_output_escape_size);
}

} // namespace

std::optional<UpdateInfo> read_update_manifest(std::string_view text)
{
    // With exceptions off, bad JSON yields a discarded value instead of throwing.
    const json manifest = json::parse(text.begin(), text.end(), nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object())
        return std::nullopt;
    UpdateInfo info;
    info.version = text_field(manifest, "version", max_manifest_version_bytes);
    if (info.version.empty())
        return std::nullopt;
    info.url = text_field(manifest, "url", max_manifest_url_bytes);
    info.changelog = text_field(manifest, "changelog", max_manifest_changelog_bytes);
    info.size = size_field(manifest);
    const auto required = manifest.find("required");
    // Only a real JSON true counts; the string "true" or the number 1 gives false.
    info.required = required != manifest.end() && required->is_boolean() && required->get<bool>();
    return info;
}

int compare_versions(std::string_view a, std::string_view b)
{
    // The loop runs until both are used up, and an exhausted side yields "", so 1.1 equals 1.1.0.
    while (!a.empty() || !b.empty()) {
        const std::string_view component_a = next_component(a);
        const std::string_view component_b = next_component(b);
        if (const int order = compare_components(component_a, component_b); order != 0)
            return order;
    }
    return 0;
}

bool has_update(std::string_view latest, std::string_view current)
{
    return compare_versions(latest, current) > 0;
}

std::string update_version_body()
{
    return "{\"version\":\"" + std::string(software_version) + "\"}";
}

std::string upload_success_body(std::size_t size)
{
    return "{\"status\":\"success\",\"message\":\"上传成功\",\"size\":" + std::to_string(size) + "}";
}

std::string install_failed_body(std::string_view output)
{
    return "{\"error\":\"安装失败\",\"output\":\"" + escaped_output(output) + "\"}";
}

std::string install_success_body(std::string_view output)
{
    return "{\"status\":\"success\",\"message\":\"安装成功，正在重启...\",\"output\":\"" +
           escaped_output(output) + "\"}";
}

std::string update_check_body(const UpdateInfo& info)
{
    // The size is held at zero or more again, and has_update compares against software_version by
    // default.
    return "{\"current_version\":\"" + http::json_escape(software_version) +
           "\",\"latest_version\":\"" + http::json_escape(info.version) +
           "\",\"has_update\":" + (has_update(info.version) ? "true" : "false") + ",\"url\":\"" +
           http::json_escape(info.url) + "\",\"changelog\":\"" + http::json_escape(info.changelog) +
           "\",\"size\":" + std::to_string(std::max<std::int64_t>(info.size, 0)) +
           ",\"required\":" + (info.required ? "true" : "false") + "}";
}

} // namespace maintenance
