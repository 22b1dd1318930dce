// The cell the modem is camped on: the engineering query for its technology (NR or LTE, as
// modem::serving_cell_nr() decides), the values at their fixed item
// positions, and the body of /api/current_band.
#pragma once

#include "radio/engineering.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace radio {

inline constexpr std::string_view nr_serving_cell_query = "AT+SPENGMD=0,14,1";
inline constexpr std::string_view lte_serving_cell_query = "AT+SPENGMD=0,6,0";

// A serving-cell reply of this many characters or fewer is too short for /api/current_band.
inline constexpr std::size_t short_serving_cell_reply_length = 100;
inline constexpr std::size_t max_serving_cell_text_bytes = 31;

// "AT+SPENGMD=0,14,1" for NR, "AT+SPENGMD=0,6,0" for LTE.
std::string_view serving_cell_query(bool nr);

// The serving cell's values at their item positions: band number (item 0 as it is), arfcn,
// pci, and the measurements already divided by 100.
struct ServingCellItems {
    std::string band_number;
    std::int32_t arfcn = 0;
    std::int32_t pci = 0;
    double rsrp = 0, rsrq = 0, sinr = 0;
};

// Items 0 to 4, and item 15 (NR) or 33 (LTE) as sinr; nothing when the reply holds fewer than 16
// (NR) or 34 (LTE) items.
std::optional<ServingCellItems> read_serving_cell_items(const EngineeringReply& reply, bool nr);

// What /api/current_band reports; the defaults are what it reports when nothing could be read.
struct ServingCell {
    std::string network_type = "N/A";
    std::string band = "N/A";
    std::int32_t arfcn = 0;
    std::int32_t pci = 0;
    double rsrp = 0, rsrq = 0, sinr = 0;
};

// The serving cell from the modem's reply to serving_cell_query(nr): the defaults when the reply
// has 100 characters or fewer or too few items; the band ("N" or "B" and item 0, at most 31
// bytes) is set only when item 0 is not empty. A failed query reads as an empty reply.
ServingCell read_serving_cell(std::string_view reply, bool nr);

// The body of /api/current_band: {"Code":0,"Error":"","Data":{"network_type":...,"sinr":...}}.
std::string current_band_body(const ServingCell& cell);

// A measurement as the bodies show it: fixed point with two decimals ("%.2f"); a value that is not
// finite shows as 0.00.
std::string format_measurement(double value);

} // namespace radio
