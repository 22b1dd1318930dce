/*
 * Tests for the serving-cell helpers, which print a GVariant reply body in dbus-send's text layout
 * and then read the network technology and band back out of that text. captured_bodies splits a
 * fixture of captured dbus-send outputs into bodies, and reply builds matching GVariant replies,
 * so printed and captured text are compared byte for byte.
 */
#include "core/glib_ptr.h"
#include "modem/serving_cell.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// The captured dbus-send outputs, section by section: the body lines after the header line.
std::vector<std::string> captured_bodies()
{
    // A file that fails to open gives empty text, so the callers' size assertions fail instead.
    std::ifstream file(std::string(CELLGATE_SOURCE_DIR) + "/tests/fixtures/dbus-send-serving-cell.txt");
    std::stringstream all;
    all << file.rdbuf();
    std::vector<std::string> bodies;
    std::string text = all.str(), line;
    std::istringstream lines(text);
    std::string body;
    bool in_body = false;
    while (std::getline(lines, line)) {
        // A "method return" header starts a body; the header itself is not part of it.
        if (line.starts_with("method return")) {
            in_body = true;
            continue;
        }
        // A "###" or blank line closes the current body; empty bodies are dropped, so separators
        // in a row add nothing.
        if (line.starts_with("###") || line.empty()) {
            if (in_body && !body.empty())
                bodies.push_back(body);
            body.clear();
            in_body = false;
            continue;
        }
        if (in_body)
            body += line + "\n";
    }
    // The last body may end at end of file with no separator after it.
    if (!body.empty())
        bodies.push_back(body);
    return bodies;
}

// Technology goes in before Band because the printed entries must appear in the captured order.
core::GPtr<GVariant> reply(const char* technology, GVariant* band)
{
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&b, "{sv}", "Technology", g_variant_new_string(technology));
    g_variant_builder_add(&b, "{sv}", "Band", band);
    return core::take_variant(g_variant_new("(a{sv})", &b));
}

} // namespace

TEST(ServingCell, PrintsRepliesExactlyAsDbusSend)
{
    const std::vector<std::string> captured = captured_bodies();
    ASSERT_EQ(captured.size(), 3u);
    // Band is built as int32, byte and uint32 to match the three captured sections in turn.
    EXPECT_EQ(modem::print_reply_body(reply("nr", g_variant_new_int32(78)).get()), captured[0]);
    EXPECT_EQ(modem::print_reply_body(reply("lte", g_variant_new_byte(3)).get()), captured[1]);
    EXPECT_EQ(modem::print_reply_body(reply("lte", g_variant_new_uint32(41)).get()), captured[2]);
}

TEST(ServingCell, TechnologyAndBandFromThePrintedReply)
{
    const std::vector<std::string> captured = captured_bodies();
    ASSERT_EQ(captured.size(), 3u);
    // Technology comes from a quoted nr or lte string; band is read from the variant line after
    // string "Band", and the digits of the type name are not taken as the band. A zero band or a
    // missing line feed or variant line gives N/A, and with no technology the prefix is B.
    struct Case {
        std::string printed;
        const char *type, *band;
    } cases[] = {
        {captured[0], "5G NR", "N78"},
        {captured[1], "4G LTE", "B3"},
        {captured[2], "4G LTE", "B41"}, // not the 32 of uint32
        {"   string \"Band\"\n      variant             int32 0 0 7\n", "N/A", "B7"},
        {"   string \"Band\"\n      variant             int32 0\n", "N/A", "N/A"},
        {"   string \"Band\"", "N/A", "N/A"},                       // no line feed after it
        {"   string \"Band\"\n   string \"x 5\"\n", "N/A", "N/A"},   // no variant after it
        {"string \"gsm\"\n", "N/A", "N/A"},
        {"", "N/A", "N/A"},
    };
    for (const Case& c : cases) {
        const modem::ServingNetwork n = modem::parse_serving_network(c.printed);
        EXPECT_EQ(n.type, c.type) << c.printed;
        EXPECT_EQ(n.band, c.band) << c.printed;
    }
}

TEST(ServingCell, NestedContainersPrint)
{
    // One dict entry holding a struct of seven basic types checks every type label and the indent
    // of each nesting level in one go.
    core::GPtr<GVariant> v = core::take_variant(g_variant_new_parsed(
        "(@a{sv} {'a': <(int16 -2, uint16 3, true, objectpath '/x', int64 -5, uint64 6, 1.5)>},)"));
    EXPECT_EQ(modem::print_reply_body(v.get()),
              "   array [\n"
              "      dict entry(\n"
              "         string \"a\"\n"
              "         variant             struct {\n"
              "               int16 -2\n"
              "               uint16 3\n"
              "               boolean true\n"
              "               object path \"/x\"\n"
              "               int64 -5\n"
              "               uint64 6\n"
              "               double 1.5\n"
              "            }\n"
              "      )\n"
              "   ]\n");
}

TEST(ServingCell, NrOnlyWithItsQuotes)
{
    const std::vector<std::string> captured = captured_bodies();
    ASSERT_EQ(captured.size(), 3u);
    EXPECT_TRUE(modem::serving_cell_is_nr(captured[0]));
    EXPECT_FALSE(modem::serving_cell_is_nr(captured[1]));
    EXPECT_FALSE(modem::serving_cell_is_nr("variant string nr"));
    EXPECT_FALSE(modem::serving_cell_is_nr(""));
}
