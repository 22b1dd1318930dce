// The modem's engineering-mode replies: the splitter, the number readers, the serving cell of
// /api/current_band and the cell survey of /api/cells.
//
// Input: one flag byte (bit 0: NR, else LTE), the serving-cell reply, a separator, the
// neighbour reply.
#include "support.h"

#include "radio/cells.h"
#include "radio/engineering.h"
#include "radio/serving_cell.h"

#include <cmath>

namespace {

void check_split(const radio::EngineeringReply& reply)
{
    FUZZ_CHECK(reply.items.size() <= radio::max_engineering_items);
    for (const auto& item : reply.items) {
        FUZZ_CHECK(item.size() <= radio::max_engineering_fields);
        for (const std::string& field : item) {
            FUZZ_CHECK(field.size() <= radio::max_engineering_field_bytes);
            // Separators and line breaks never end up inside a field; a dash stays only as the
            // minus sign a field opens with, and leading spaces are gone.
            FUZZ_CHECK(field.find_first_of(",\r\n") == std::string::npos);
            FUZZ_CHECK(field.find('\0') == std::string::npos);
            FUZZ_CHECK(field.find('-', 1) == std::string::npos);
            FUZZ_CHECK(!field.starts_with(' '));
            FUZZ_CHECK(std::isfinite(radio::engineering_measurement(field)));
            (void)radio::engineering_integer(field);
        }
    }
}

void check_serving_cell(std::string_view text, bool nr)
{
    const radio::ServingCell cell = radio::read_serving_cell(text, nr);
    FUZZ_CHECK(cell.network_type == "N/A" || cell.network_type == (nr ? "5G NR" : "4G LTE"));
    FUZZ_CHECK(cell.band == "N/A" || cell.band.starts_with(nr ? "N" : "B"));
    FUZZ_CHECK(cell.band.size() <= radio::max_serving_cell_text_bytes);
    if (text.size() <= radio::short_serving_cell_reply_length)
        FUZZ_CHECK(cell.network_type == "N/A" && cell.band == "N/A");
    FUZZ_CHECK(std::isfinite(cell.rsrp) && std::isfinite(cell.rsrq) && std::isfinite(cell.sinr));
    FUZZ_CHECK(fuzz::valid_json(radio::current_band_body(cell)));
}

void check_survey(const radio::EngineeringReply& serving, const radio::EngineeringReply& neighbours,
                  bool nr)
{
    const std::vector<radio::Cell> cells = radio::survey_cells(serving, neighbours, nr);
    const bool has_serving = serving.items.size() >= (nr ? 16u : 34u);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const radio::Cell& cell = cells[i];
        FUZZ_CHECK(cell.rat == (nr ? "5G" : "4G"));
        FUZZ_CHECK(cell.band.starts_with(nr ? "N" : "B"));
        FUZZ_CHECK(cell.serving == (i == 0 && has_serving));
        if (!cell.serving)
            FUZZ_CHECK(cell.arfcn != 0 && cell.pci != 0);
    }
    if (has_serving)
        FUZZ_CHECK(!cells.empty());
    FUZZ_CHECK(fuzz::valid_json(radio::cells_body(cells)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    const bool nr = input.byte() & 1;
    const std::string_view serving_text = input.part();
    const std::string_view neighbour_text = input.rest();

    const radio::EngineeringReply serving = radio::parse_engineering_reply(serving_text);
    const radio::EngineeringReply neighbours = radio::parse_engineering_reply(neighbour_text);
    check_split(serving);
    check_split(neighbours);
    check_serving_cell(serving_text, nr);
    check_survey(serving, neighbours, nr);
    return 0;
}
