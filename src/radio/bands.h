// Band locking: the table of the sixteen bands the modem can be locked to, the reading of its
// band-lock replies, the band names of a lock request, and the command sequences and bodies of
// /api/bands, /api/lock_bands and /api/unlock_bands.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace radio {

struct Band {
    std::string_view name;       // the key the web UI uses
    std::string_view label;      // shown to the user
    std::string_view technology; // "4G" or "5G"
    std::string_view duplex;     // "TDD" or "FDD"
    std::uint32_t mask;          // one bit, within the mask of its technology and duplex mode
};

// A bit means a band only within the mask of its technology and duplex mode: 0x80 is B40 in the
// LTE TDD mask, B8 in the LTE FDD mask, N8 in the NR FDD mask and N77 in the NR TDD mask.
inline constexpr std::array<Band, 16> band_table = {{
    {"TDD_34", "B34", "4G", "TDD", 0x2},
    {"TDD_38", "B38", "4G", "TDD", 0x20},
    {"TDD_39", "B39", "4G", "TDD", 0x40},
    {"TDD_40", "B40", "4G", "TDD", 0x80},
    {"TDD_41", "B41", "4G", "TDD", 0x100},
    {"FDD_01", "B1", "4G", "FDD", 0x1},
    {"FDD_03", "B3", "4G", "FDD", 0x4},
    {"FDD_05", "B5", "4G", "FDD", 0x10},
    {"FDD_08", "B8", "4G", "FDD", 0x80},
    {"N01", "N1", "5G", "FDD", 0x1},
    {"N08", "N8", "5G", "FDD", 0x80},
    {"N28", "N28", "5G", "FDD", 0x200},
    {"N41", "N41", "5G", "TDD", 0x10},
    {"N77", "N77", "5G", "TDD", 0x80},
    {"N78", "N78", "5G", "TDD", 0x100},
    {"N79", "N79", "5G", "TDD", 0x200},
}};

// The modem's lock state, one mask per technology and duplex mode; a mask of 0 restricts nothing.
struct BandLock {
    std::uint32_t lte_tdd = 0;
    std::uint32_t lte_fdd = 0;
    std::uint32_t nr_fdd = 0;
    std::uint32_t nr_tdd = 0;
};

inline constexpr std::string_view lte_band_lock_query = "AT+SPLBAND=0";
inline constexpr std::string_view nr_band_lock_query = "AT+SPLBAND=3";

// The masks from the replies to the two queries (a failed query reads as an empty reply): from
// "+SPLBAND:" on, "+SPLBAND: 0,%d,0,%d,0" gives LTE TDD and FDD, "+SPLBAND: %d,0,%d,0" NR FDD and
// TDD, read with sscanf rules; a value the pattern does not reach stays 0.
BandLock read_band_lock(std::string_view lte_reply, std::string_view nr_reply);

// True when the band's bit is set in the mask of its technology and duplex mode.
bool band_locked(const Band& band, const BandLock& lock);

// The body of /api/bands: {"4G_TDD":[...],"4G_FDD":[...],"5G":[...]} with a
// {"name":...,"label":...,"locked":true|false} object for every band, in table order.
std::string bands_body(const BandLock& lock);

inline constexpr std::size_t max_band_names = 32;
inline constexpr std::size_t max_band_name_bytes = 31;

// The quoted names in the array after "bands" of a lock request, at most 32 of them; a name
// longer than 31 bytes is skipped, anything unquoted in the array is passed over.
std::vector<std::string> collect_band_names(std::string_view body);

// The masks that lock exactly the named bands; names are matched exactly, unknown ones ignored.
BandLock band_masks(const std::vector<std::string>& names);

// The whole lock sequence, "AT+SFUN=5" first: clear the NR lock, set the LTE lock when an LTE
// band is named (otherwise the modem's LTE lock stays), set the NR lock when an NR band is named,
// radio on, drop the data context. When the first command fails nothing else is sent and the
// reply is radio_off_failed_body with status 500 and the Access-Control-Allow-Origin header alone.
std::vector<std::string> lock_bands_commands(const BandLock& lock);

// The unlock sequence, "AT+SFUN=5" first (its failure handled as for locking): clear the LTE
// and NR locks, radio on, drop the data context.
std::vector<std::string> unlock_bands_commands();

inline constexpr std::string_view lock_bands_body = R"({"success":true,"message":"频段锁定成功"})";
inline constexpr std::string_view unlock_bands_body = R"({"success":true,"message":"频段解锁成功"})";
inline constexpr std::string_view radio_off_failed_body = R"({"error":"关闭设备失败"})";

} // namespace radio
