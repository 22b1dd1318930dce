// The cell survey of /api/cells: the serving cell and the neighbour cells of the technology the
// modem is camped on, read from two engineering replies, and the body that lists them.
#pragma once

#include "radio/engineering.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace radio {

inline constexpr std::string_view nr_neighbour_query = "AT+SPENGMD=0,14,2";
inline constexpr std::string_view lte_neighbour_query = "AT+SPENGMD=0,6,6";

// "AT+SPENGMD=0,14,2" for NR, "AT+SPENGMD=0,6,6" for LTE. The serving cell's query is
// serving_cell_query(nr) of radio/serving_cell.h.
std::string_view neighbour_query(bool nr);

struct Cell {
    std::string rat;  // "4G" or "5G"
    std::string band; // "B" or "N" and the band number as the modem gives it
    std::int32_t arfcn = 0;
    std::int32_t pci = 0;
    double rsrp = 0, rsrq = 0, sinr = 0;
    bool serving = false;
};

// The cells of the two parsed replies, the serving cell first (when its reply holds 16 NR or 34
// LTE items). NR neighbours come column by column (field j of items 0 to 5 are band, arfcn, pci,
// rsrp, rsrq, sinr; at least 6 items needed); LTE neighbours one per item (fields 0, 1, 2, 3, 6
// and 12, band "0" when field 12 is empty). A neighbour whose arfcn or pci reads as 0 is left
// out. A failed query is an empty EngineeringReply.
std::vector<Cell> survey_cells(const EngineeringReply& serving, const EngineeringReply& neighbours,
                               bool nr);

// The body of /api/cells: {"Code":0,"Error":"","Data":[...]} with one object per cell, as long as
// the list needs.
std::string cells_body(const std::vector<Cell>& cells);

} // namespace radio
