/*
 * Converts between the modem's SPLBAND band-lock answers and commands and the four 32-bit masks of
 * a BandLock, using band_table to tie each named band to its technology, duplex mode and mask
 * bits. read_band_lock fills the masks from the LTE and NR answers, and bands_body turns them into
 * JSON with a locked flag per band. In the other direction, collect_band_names pulls names from a
 * request body and band_masks ORs their bits together. lock_bands_commands or
 * unlock_bands_commands then build the AT sequence framed by the radio_off, radio_on and
 * deactivate_data commands.
 */
#include "radio/bands.h"

#include "radio/power_cycle.h"

#include <cctype>
#include <cstdlib>

namespace radio {
namespace {

bool is_space(char c)
{
    // The cast keeps a negative char value away from isspace, where it would be undefined.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Reads text against a sscanf pattern made of literal characters, white space (any run of white
// space, none included) and "%d". Fills values in order and stops at the first mismatch, so the
// values that the match did not reach keep what they held.
void scan(std::string_view text, std::string_view pattern, std::uint32_t* const* values)
{
    // t walks the text while p walks the pattern; values must point to one target for each %d.
    std::size_t t = 0;
    for (std::size_t p = 0; p < pattern.size(); ++p) {
        if (is_space(pattern[p])) {
            while (t < text.size() && is_space(text[t]))
                ++t;
        } else if (pattern.substr(p, 2) == "%d") {
            ++p;
            // As with sscanf's %d, leading white space is skipped and one sign is allowed; a
            // conversion with no digits ends the scan.
            while (t < text.size() && is_space(text[t]))
                ++t;
            std::size_t end = t;
            if (end < text.size() && (text[end] == '+' || text[end] == '-'))
                ++end;
            const std::size_t digits = end;
            while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
                ++end;
            if (end == digits)
                return;
            const std::string number(text.substr(t, end - t));
            // %d stores an int: the value narrowed to 32 bits, kept as the mask's bits.
            **values++ = static_cast<std::uint32_t>(
                static_cast<std::int32_t>(std::strtoll(number.c_str(), nullptr, 10)));
            t = end;
        } else {
            // A missing or different literal ends the scan; text past the end of the pattern is
            // ignored.
            if (t >= text.size() || text[t] != pattern[p])
                return;
            ++t;
        }
    }
}

// The reply from "+SPLBAND:" on, up to a NUL byte; empty when the marker is missing.
std::string_view from_marker(std::string_view reply)
{
    // Text after a NUL byte is not searched.
    reply = reply.substr(0, reply.find('\0'));
    const std::size_t at = reply.find("+SPLBAND:");
    return at == std::string_view::npos ? std::string_view{} : reply.substr(at);
}

// The mask of the band's technology and duplex mode (const or not, as the lock).
template <class Lock>
auto& mask_of(Lock& lock, const Band& band)
{
    // Any technology other than "4G" is taken as NR, and any duplex other than "TDD" as FDD. The
    // reference lets band_masks OR bits straight into the chosen field.
    if (band.technology == "4G")
        return band.duplex == "TDD" ? lock.lte_tdd : lock.lte_fdd;
    return band.duplex == "TDD" ? lock.nr_tdd : lock.nr_fdd;
}

} // namespace

BandLock read_band_lock(std::string_view lte_reply, std::string_view nr_reply)
{
    BandLock lock;
    if (const std::string_view text = from_marker(lte_reply); !text.empty()) {
        // In the LTE answer the first number is the TDD mask and the second the FDD mask, so
        // "+SPLBAND: 0,32,0,5,0" gives lte_tdd 32 and lte_fdd 5. A missing marker or partial match
        // leaves zeros.
        std::uint32_t* const lte[] = {&lock.lte_tdd, &lock.lte_fdd};
        scan(text, "+SPLBAND: 0,%d,0,%d,0", lte);
    }
    if (const std::string_view text = from_marker(nr_reply); !text.empty()) {
        // The NR answer holds FDD before TDD, the same order lock_bands_commands writes them in.
        std::uint32_t* const nr[] = {&lock.nr_fdd, &lock.nr_tdd};
        scan(text, "+SPLBAND: %d,0,%d,0", nr);
    }
    return lock;
}

bool band_locked(const Band& band, const BandLock& lock)
{
    // A band is locked when it shares any bit with its mask.
    return (mask_of(lock, band) & band.mask) != 0;
}

std::string bands_body(const BandLock& lock)
{
    struct Group {
        std::string_view key;
        std::size_t first, count;
    };
    // The groups take fixed index ranges of band_table (0-4, 5-8 and 9-15), so the table's first
    // sixteen entries and their order define the lists.
    static constexpr Group groups[] = {{"4G_TDD", 0, 5}, {"4G_FDD", 5, 4}, {"5G", 9, 7}};
    std::string body = "{";
    for (const Group& group : groups) {
        // A size above 1 means a group already follows the opening brace.
        if (body.size() > 1)
            body += ',';
        body += '"';
        body += group.key;
        body += "\":[";
        for (std::size_t i = group.first; i < group.first + group.count; ++i) {
            const Band& band = band_table[i];
            if (i > group.first)
                body += ',';
            // Each entry reads {"name":...,"label":...,"locked":true or false}, with name and
            // label copied as they stand.
            body += "{\"name\":\"";
            body += band.name;
            body += "\",\"label\":\"";
            body += band.label;
            body += "\",\"locked\":";
            body += band_locked(band, lock) ? "true" : "false";
            body += '}';
        }
        body += ']';
    }
    body += '}';
    return body;
}

std::vector<std::string> collect_band_names(std::string_view body)
{
    std::vector<std::string> names;
    // The body is cut at a NUL byte, and the list is the first '[' after the "bands" key:
    // {"bands":["B3","N78"]} gives B3 and N78.
    const std::string_view text = body.substr(0, body.find('\0'));
    const std::size_t key = text.find("\"bands\"");
    if (key == std::string_view::npos)
        return names;
    const std::size_t open = text.find('[', key);
    if (open == std::string_view::npos)
        return names;
    std::size_t p = open + 1;
    // At most max_band_names names are kept. A ']' ends the list only outside a quoted name, since
    // each name is jumped over whole.
    while (p < text.size() && names.size() < max_band_names) {
        const char c = text[p];
        if (c == ']')
            break;
        if (c != '"') { // white space, commas and anything unquoted are passed over
            ++p;
            continue;
        }
        const std::size_t close = text.find('"', p + 1);
        // A quote with no closing partner takes the rest of the text as its name.
        const std::size_t end = close == std::string_view::npos ? text.size() : close;
        // A name longer than max_band_name_bytes is dropped, not cut, and the scan still moves
        // past it.
        if (end - (p + 1) <= max_band_name_bytes)
            names.emplace_back(text.substr(p + 1, end - (p + 1)));
        p = end + 1;
    }
    return names;
}

BandLock band_masks(const std::vector<std::string>& names)
{
    BandLock lock;
    // Unknown names add nothing, and a repeated name sets the same bits again; only the first
    // table row with the name is used.
    for (const std::string& name : names)
        for (const Band& band : band_table)
            if (band.name == name) {
                mask_of(lock, band) |= band.mask;
                break;
            }
    return lock;
}

std::vector<std::string> lock_bands_commands(const BandLock& lock)
{
    // The NR lock is always cleared first. The LTE and NR lock commands are added only when their
    // masks have bits, written as unsigned decimals: lte_tdd 32 and lte_fdd 5 give
    // "AT+SPLBAND=1,0,32,0,5,0".
    std::vector<std::string> commands = {std::string(radio_off_command), "AT+SPLBAND=2,0,0,0,0"};
    if (lock.lte_tdd != 0 || lock.lte_fdd != 0)
        commands.push_back("AT+SPLBAND=1,0," + std::to_string(lock.lte_tdd) + ",0," +
                           std::to_string(lock.lte_fdd) + ",0");
    if (lock.nr_fdd != 0 || lock.nr_tdd != 0)
        commands.push_back("AT+SPLBAND=2," + std::to_string(lock.nr_fdd) + ",0," +
                           std::to_string(lock.nr_tdd) + ",0");
    // The lock commands sit between radio_off_command and radio_on_command, with
    // deactivate_data_command last.
    commands.emplace_back(radio_on_command);
    commands.emplace_back(deactivate_data_command);
    return commands;
}

std::vector<std::string> unlock_bands_commands()
{
    // Zeroes both the LTE and NR locks, framed by the same commands as a lock.
    return {std::string(radio_off_command), "AT+SPLBAND=1,0,0,0,0,0", "AT+SPLBAND=2,0,0,0,0",
            std::string(radio_on_command), std::string(deactivate_data_command)};
}

} // namespace radio
