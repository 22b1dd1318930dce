/*
 * Asks the telephony daemon over the system bus for its serving cell, renders the GVariant reply
 * as indented text, and reads the technology and band back out of that text with plain string
 * searches. print_reply_body and print_value produce the text, and serving_cell_information joins
 * the call to the printing. serving_cell_is_nr, parse_serving_network and the two wrappers search
 * the text. Those searches depend on the exact layout print_value writes, notably the indent after
 * "variant " and the key line before its value, so both sides must change together.
 */
#include "modem/serving_cell.h"

#include "core/glib_ptr.h"
#include "modem/bus.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>

namespace modem {
namespace {

// Three blanks per level, so depth 1 is three blanks and depth 2 is six.
void indent(std::string& out, int depth) { out.append(static_cast<std::size_t>(depth) * 3, ' '); }

template <typename... Args> void append_format(std::string& out, const char* format, Args... args)
{
    char buffer[64];
    // A result longer than the 64-byte buffer is cut to 63 bytes; an empty result or an encoding
    // error appends nothing.
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    if (n > 0)
        out.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
}

void print_value(std::string& out, GVariant* value, int depth)
{
    indent(out, depth);
    const GVariantClass kind = g_variant_classify(value);
    switch (kind) {
    case G_VARIANT_CLASS_STRING:
        out += "string \"";
        // Strings, object paths and signatures are copied between quotes without escaping.
        out += g_variant_get_string(value, nullptr);
        out += "\"\n";
        return;
    case G_VARIANT_CLASS_OBJECT_PATH:
        out += "object path \"";
        out += g_variant_get_string(value, nullptr);
        out += "\"\n";
        return;
    case G_VARIANT_CLASS_SIGNATURE:
        out += "signature \"";
        out += g_variant_get_string(value, nullptr);
        out += "\"\n";
        return;
    // A byte prints as a plain decimal number, not as a character.
    case G_VARIANT_CLASS_BYTE: append_format(out, "byte %d\n", g_variant_get_byte(value)); return;
    case G_VARIANT_CLASS_BOOLEAN:
        out += g_variant_get_boolean(value) ? "boolean true\n" : "boolean false\n";
        return;
    case G_VARIANT_CLASS_INT16: append_format(out, "int16 %d\n", g_variant_get_int16(value)); return;
    case G_VARIANT_CLASS_UINT16: append_format(out, "uint16 %u\n", g_variant_get_uint16(value)); return;
    case G_VARIANT_CLASS_INT32: append_format(out, "int32 %d\n", g_variant_get_int32(value)); return;
    case G_VARIANT_CLASS_UINT32: append_format(out, "uint32 %u\n", g_variant_get_uint32(value)); return;
    case G_VARIANT_CLASS_INT64:
        append_format(out, "int64 %" PRId64 "\n", static_cast<int64_t>(g_variant_get_int64(value)));
        return;
    case G_VARIANT_CLASS_UINT64:
        append_format(out, "uint64 %" PRIu64 "\n", static_cast<uint64_t>(g_variant_get_uint64(value)));
        return;
    case G_VARIANT_CLASS_DOUBLE: append_format(out, "double %g\n", g_variant_get_double(value)); return;
    // Only the words "file descriptor" are printed, with no handle number.
    case G_VARIANT_CLASS_HANDLE: append_format(out, "file descriptor\n"); return;
    case G_VARIANT_CLASS_VARIANT: {
        // The inner value follows on the same line with its own indent of depth+1 levels, so a
        // variant at depth 3 prints "variant " and then twelve blanks before the type word;
        // parse_serving_network skips those blanks.
        out += "variant ";
        core::GPtr<GVariant> inner(g_variant_get_variant(value));
        print_value(out, inner.get(), depth + 1);
        return;
    }
    case G_VARIANT_CLASS_ARRAY:
    case G_VARIANT_CLASS_TUPLE:
    case G_VARIANT_CLASS_DICT_ENTRY:
    case G_VARIANT_CLASS_MAYBE: {
        // Tuples and maybes share the struct braces; only arrays and dict entries get their own
        // marks.
        const char* open = kind == G_VARIANT_CLASS_ARRAY        ? "array [\n"
                           : kind == G_VARIANT_CLASS_DICT_ENTRY ? "dict entry(\n"
                                                                : "struct {\n";
        const char* close = kind == G_VARIANT_CLASS_ARRAY        ? "]\n"
                            : kind == G_VARIANT_CLASS_DICT_ENTRY ? ")\n"
                                                                 : "}\n";
        out += open;
        const std::size_t n = g_variant_n_children(value);
        // Children go one level deeper, each on its own line, and the closing mark returns to this
        // value's indent.
        for (std::size_t i = 0; i < n; ++i) {
            core::GPtr<GVariant> child(g_variant_get_child_value(value, i));
            print_value(out, child.get(), depth + 1);
        }
        indent(out, depth);
        out += close;
        return;
    }
    }
}

// The first run of digits at or after `from` whose value is above 0; runs that read 0 are
// stepped over one character at a time.
std::optional<long> first_positive_number(std::string_view text, std::size_t from)
{
    for (std::size_t i = from; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            continue;
        long value = 0;
        // A run stops growing once it passes 1,000,000,000, which keeps the long from overflowing
        // on a long digit run; the capped value is still returned.
        for (std::size_t k = i; k < text.size() && std::isdigit(static_cast<unsigned char>(text[k])); ++k) {
            value = value * 10 + (text[k] - '0');
            if (value > 1'000'000'000)
                break;
        }
        // Example: in "0 05" the run at "0" reads 0, and the search goes on to "05", which reads
        // 5.
        if (value > 0)
            return value;
    }
    return std::nullopt;
}

} // namespace

std::string print_reply_body(GVariant* body)
{
    std::string out;
    // A null body gives an empty text; otherwise each top-level argument is printed at depth 1.
    if (!body)
        return out;
    const std::size_t n = g_variant_n_children(body);
    for (std::size_t i = 0; i < n; ++i) {
        core::GPtr<GVariant> child(g_variant_get_child_value(body, i));
        print_value(out, child.get(), 1);
    }
    return out;
}

std::optional<std::string> serving_cell_information()
{
    // The call is made only after bus_ensure_connected reports success, so system_bus() is not
    // used here without a connection.
    if (!bus_ensure_connected())
        return std::nullopt;
    core::GPtr<GError> error;
    // A synchronous call bounded by ofono_timeout_ms; when it fails, the reply is null, the error
    // goes to the GPtr, and nothing is returned.
    core::GPtr<GVariant> reply(g_dbus_connection_call_sync(
        system_bus(), "org.ofono", "/ril_0", "org.ofono.NetworkMonitor",
        "GetServingCellInformation", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, ofono_timeout_ms,
        nullptr, core::GErrorOut(error)));
    if (!reply)
        return std::nullopt;
    return print_reply_body(reply.get());
}

bool serving_cell_is_nr(std::string_view printed)
{
    // A plain substring search over the whole text, so a quoted "nr" anywhere in the reply counts.
    return printed.find("\"nr\"") != std::string_view::npos;
}

bool serving_cell_nr()
{
    std::optional<std::string> printed = serving_cell_information();
    // A failed call counts as not NR.
    return printed && serving_cell_is_nr(*printed);
}

ServingNetwork parse_serving_network(std::string_view printed)
{
    ServingNetwork network;
    // NR is tested first, so a reply naming both "nr" and "lte" reads as 5G NR; a reply naming
    // neither keeps "N/A".
    if (serving_cell_is_nr(printed))
        network.type = "5G NR";
    else if (printed.find("\"lte\"") != std::string_view::npos)
        network.type = "4G LTE";

    const std::size_t band = printed.find("\"Band\"");
    if (band == std::string_view::npos)
        return network;
    // The Band entry's value is looked for after the line holding its key, so the search for
    // "variant" starts on the next line.
    const std::size_t line = printed.find('\n', band);
    if (line == std::string_view::npos)
        return network;
    const std::size_t variant = printed.find("variant", line + 1);
    if (variant == std::string_view::npos)
        return network;
    // Past "variant", the blanks, the type word and the blanks after it.
    std::size_t p = variant + 7;
    // Seven is the length of "variant". The type word is skipped so that its digits, as in
    // "int32", are never read as the band.
    while (p < printed.size() && printed[p] == ' ')
        ++p;
    while (p < printed.size() && !std::isspace(static_cast<unsigned char>(printed[p])))
        ++p;
    // The prefix follows the type found above: "N" only for NR, and "B" for LTE and for an unknown
    // type, so 78 gives "N78" or "B78".
    if (std::optional<long> value = first_positive_number(printed, p))
        network.band = (network.type == "5G NR" ? "N" : "B") + std::to_string(*value);
    return network;
}

ServingNetwork get_serving_network()
{
    std::optional<std::string> printed = serving_cell_information();
    return printed ? parse_serving_network(*printed) : ServingNetwork{};
}

} // namespace modem
