/*
 * Builds the cell list of /api/cells from two parsed engineering replies and writes it as JSON.
 * survey_cells puts the serving cell first, read through read_serving_cell_items of
 * serving_cell.cpp, and then adds the neighbours. NR neighbours are read column by column across
 * the first six items; LTE neighbours are read one per item. add_neighbour drops any neighbour
 * whose arfcn or pci reads as 0, which also drops empty columns and missing fields. cells_body
 * then writes the cells in list order.
 */
#include "radio/cells.h"

#include "http/json_text.h"
#include "radio/serving_cell.h"

#include <optional>

namespace radio {
namespace {

void add_serving_cell(std::vector<Cell>& cells, const EngineeringReply& reply, bool nr)
{
    const std::optional<ServingCellItems> items = read_serving_cell_items(reply, nr);
    if (!items)
        return;
    // The band is item 0 as read, with no emptiness check, so an empty item 0 gives a bare "N" or
    // "B" here, unlike /api/current_band.
    cells.push_back({nr ? "5G" : "4G", (nr ? "N" : "B") + items->band_number, items->arfcn,
                     items->pci, items->rsrp, items->rsrq, items->sinr, true});
}

void add_neighbour(std::vector<Cell>& cells, Cell cell)
{
    if (cell.arfcn != 0 && cell.pci != 0)
        cells.push_back(std::move(cell));
}

// Items 0 to 5 are rows of band, arfcn, pci, rsrp, rsrq and sinr; each column is a neighbour.
void add_nr_neighbours(std::vector<Cell>& cells, const EngineeringReply& reply)
{
    // With fewer than six items a whole row is missing, so no NR neighbour is read at all.
    if (reply.items.size() < 6)
        return;
    // Row 0 sets the column count. A later row that is shorter gives empty fields, which read as
    // 0, so that column is dropped when its arfcn or pci is affected.
    for (std::size_t j = 0; j < reply.items[0].size(); ++j)
        add_neighbour(cells, {"5G", "N" + reply.field(0, j), engineering_integer(reply.field(1, j)),
                              engineering_integer(reply.field(2, j)),
                              engineering_measurement(reply.field(3, j)),
                              engineering_measurement(reply.field(4, j)),
                              engineering_measurement(reply.field(5, j)), false});
}

// Each item is a neighbour: arfcn, pci, rsrp, rsrq in fields 0 to 3, sinr in 6, band in 12.
void add_lte_neighbours(std::vector<Cell>& cells, const EngineeringReply& reply)
{
    for (std::size_t k = 0; k < reply.items.size(); ++k) {
        // A missing field 12 reads as empty and becomes band "B0".
        const std::string& band = reply.field(k, 12);
        add_neighbour(cells, {"4G", "B" + (band.empty() ? std::string("0") : band),
                              engineering_integer(reply.field(k, 0)),
                              engineering_integer(reply.field(k, 1)),
                              engineering_measurement(reply.field(k, 2)),
                              engineering_measurement(reply.field(k, 3)),
                              engineering_measurement(reply.field(k, 6)), false});
    }
}

} // namespace

std::string_view neighbour_query(bool nr)
{
    return nr ? nr_neighbour_query : lte_neighbour_query;
}

std::vector<Cell> survey_cells(const EngineeringReply& serving, const EngineeringReply& neighbours,
                               bool nr)
{
    std::vector<Cell> cells;
    add_serving_cell(cells, serving, nr);
    if (nr)
        add_nr_neighbours(cells, neighbours);
    else
        add_lte_neighbours(cells, neighbours);
    return cells;
}

std::string cells_body(const std::vector<Cell>& cells)
{
    std::string body = "{\"Code\":0,\"Error\":\"\",\"Data\":[";
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Cell& cell = cells[i];
        if (i > 0)
            body += ',';
        body += "{\"rat\":\"" + http::json_escape(cell.rat);
        body += "\",\"band\":\"" + http::json_escape(cell.band);
        body += "\",\"arfcn\":" + std::to_string(cell.arfcn);
        body += ",\"pci\":" + std::to_string(cell.pci);
        body += ",\"rsrp\":" + format_measurement(cell.rsrp);
        body += ",\"rsrq\":" + format_measurement(cell.rsrq);
        body += ",\"sinr\":" + format_measurement(cell.sinr);
        body += cell.serving ? ",\"isServing\":true}" : ",\"isServing\":false}";
    }
    body += "]}";
    return body;
}

} // namespace radio
