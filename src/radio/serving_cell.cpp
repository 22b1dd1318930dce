/*
 * Reads the serving cell out of an engineering reply and writes the /api/current_band body.
 * read_serving_cell checks the reply's length, parses it with parse_engineering_reply, and takes
 * the values at fixed item positions through read_serving_cell_items, which cells.cpp uses too.
 * ServingCell keeps its "N/A" and zero defaults whenever a step gives up. current_band_body and
 * cells_body both print measurements through format_measurement.
 */
#include "radio/serving_cell.h"

#include "http/json_text.h"

#include <charconv>
#include <cmath>

namespace radio {

std::string_view serving_cell_query(bool nr)
{
    return nr ? nr_serving_cell_query : lte_serving_cell_query;
}

std::optional<ServingCellItems> read_serving_cell_items(const EngineeringReply& reply, bool nr)
{
    // sinr lies past items 0 to 4, so the item count is checked against its position alone: an NR
    // reply needs 16 items, an LTE reply 34.
    const std::size_t sinr_item = nr ? 15 : 33;
    if (reply.items.size() <= sinr_item)
        return std::nullopt;
    ServingCellItems cell;
    cell.band_number = reply.value(0);
    cell.arfcn = engineering_integer(reply.value(1));
    cell.pci = engineering_integer(reply.value(2));
    cell.rsrp = engineering_measurement(reply.value(3));
    cell.rsrq = engineering_measurement(reply.value(4));
    cell.sinr = engineering_measurement(reply.value(sinr_item));
    return cell;
}

ServingCell read_serving_cell(std::string_view reply, bool nr)
{
    ServingCell cell;
    // This is checked on the raw text before parsing, so a failed query, read as empty, stops
    // here.
    if (reply.size() <= short_serving_cell_reply_length)
        return cell;
    const std::optional<ServingCellItems> items =
        read_serving_cell_items(parse_engineering_reply(reply), nr);
    if (!items)
        return cell;
    cell.network_type = nr ? "5G NR" : "4G LTE";
    // An empty item 0 leaves "N/A" in place instead of a bare "N" or "B".
    if (!items->band_number.empty())
        cell.band = ((nr ? "N" : "B") + items->band_number).substr(0, max_serving_cell_text_bytes);
    cell.arfcn = items->arfcn;
    cell.pci = items->pci;
    cell.rsrp = items->rsrp;
    cell.rsrq = items->rsrq;
    cell.sinr = items->sinr;
    return cell;
}

std::string current_band_body(const ServingCell& cell)
{
    std::string body = "{\"Code\":0,\"Error\":\"\",\"Data\":{\"network_type\":\"";
    body += http::json_escape(cell.network_type);
    body += "\",\"band\":\"";
    body += http::json_escape(cell.band);
    body += "\",\"arfcn\":" + std::to_string(cell.arfcn);
    body += ",\"pci\":" + std::to_string(cell.pci);
    body += ",\"rsrp\":" + format_measurement(cell.rsrp);
    body += ",\"rsrq\":" + format_measurement(cell.rsrq);
    body += ",\"sinr\":" + format_measurement(cell.sinr);
    body += "}}";
    return body;
}

std::string format_measurement(double value)
{
    if (!std::isfinite(value))
        value = 0; // "nan" or "inf" would not be JSON
    char text[400]; // the longest double in fixed point with two decimals has 312 characters
    const std::to_chars_result r =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    // to_chars writes no terminator; r.ptr marks the end. For example, -85.5 gives "-85.50".
    return std::string(text, r.ptr);
}

} // namespace radio
