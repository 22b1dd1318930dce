/*
 * Tests for the band-lock helpers built on band_table: reading the lock from two +SPLBAND query
 * replies, rendering every band as a JSON body, collecting band names from a request body, and
 * turning them into AT command sequences. Names flow through collect_band_names, then band_masks,
 * then lock_bands_commands, while read_band_lock produces the BandLock that band_locked and
 * bands_body read.
 */
#include "radio/bands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

using radio::band_table;
using radio::BandLock;

namespace {

// The names of the table bands whose bit is set in the lock, so the cases compare names rather
// than bit values.
std::set<std::string> locked_names(const BandLock& lock)
{
    std::set<std::string> names;
    for (const radio::Band& band : band_table)
        if (radio::band_locked(band, lock))
            names.insert(std::string(band.name));
    return names;
}

} // namespace

TEST(BandTable, EveryBitNamesOneBandWithinItsMask)
{
    std::set<std::string> names;
    std::set<std::string> slots;
    for (const radio::Band& band : band_table) {
        EXPECT_TRUE(names.insert(std::string(band.name)).second) << band.name;
        // Exactly one bit must be set: x & (x - 1) clears the lowest set bit, so 0x80 & 0x7f = 0
        // passes and 0x90 would not.
        EXPECT_TRUE(band.mask != 0 && (band.mask & (band.mask - 1)) == 0) << band.name;
        // Technology, duplex and mask together form the key, so two bands share a bit only when
        // they are in different groups.
        const std::string slot = std::string(band.technology) + std::string(band.duplex) +
                                 std::to_string(band.mask);
        EXPECT_TRUE(slots.insert(slot).second) << band.name << " shares its bit";
    }
    // 0x80 is four bands, one in each mask.
    BandLock lte_tdd_only;
    // Setting the bit in one group's mask must lock just that group's band, showing the masks are
    // read apart.
    lte_tdd_only.lte_tdd = 0x80;
    EXPECT_EQ(locked_names(lte_tdd_only), (std::set<std::string>{"TDD_40"}));
    BandLock nr_tdd_only;
    nr_tdd_only.nr_tdd = 0x80;
    EXPECT_EQ(locked_names(nr_tdd_only), (std::set<std::string>{"N77"}));
}

TEST(BandLockState, ReadFromTheTwoQueryReplies)
{
    const std::set<std::string> example = {"TDD_41", "FDD_01", "FDD_03", "N01", "N77", "N78"};
    // Parsing starts at +SPLBAND: anywhere in the text and keeps the fields read before the first
    // one that does not fit. In the example, 256 is TDD_41, 5 = 0x1 | 0x4 gives FDD_01 and FDD_03,
    // and the NR reply's 1 and 384 = 0x100 | 0x80 give N01, N78 and N77. A nonzero first LTE field
    // drops the whole LTE reply, and nothing after a NUL byte is read.
    struct Case {
        std::string lte, nr;
        std::set<std::string> locked;
    } cases[] = {
        {"+SPLBAND: 0,256,0,5,0", "+SPLBAND: 1,0,384,0", example},
        {"\r\n+SPLBAND: 0,256,0,5,0\r\n\r\nOK", "+SPLBAND: 1,0,384,0\r\n\r\nOK", example},
        {"AT+SPLBAND=0\r\n+SPLBAND: 0,256,0,5,0\r\nOK", "junk +SPLBAND: 1,0,384,0", example},
        {"+SPLBAND:0,256,0,5,0", "+SPLBAND:   1,0, 384,0", example}, // white space: any, or none
        {"+SPLBAND: 0,0,0,0,0", "+SPLBAND: 0,0,0,0", {}},
        {"", "", {}},                                   // failed queries: nothing restricted
        {"ERROR", "+CME ERROR: 3", {}},
        {"+SPLBAND: 1,256,0,5,0", "+SPLBAND: 1;0,384,0", {"N01"}}, // stops at the first mismatch
        {"+SPLBAND: 0,256,1,5,0", "", {"TDD_41"}},
        {"+SPLBAND: 0,256", "+SPLBAND: 1", {"TDD_41", "N01"}},
        {"+SPLBAND: 0,x,0,5,0", "+SPLBAND: ", {}},
        {"+SPLBAND", "+SPLBAND: -", {}},
        {std::string("+SPLBAND: 0,256\0,0,5,0", 22), "", {"TDD_41"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(locked_names(radio::read_band_lock(c.lte, c.nr)), c.locked) << c.lte << " / " << c.nr;
}

TEST(BandLockState, BodyListsEveryBandInItsGroup)
{
    // Bands are listed in table order under 4G_TDD, 4G_FDD and 5G, so the walk below matches each
    // parsed entry with band_table by position.
    const std::string body = radio::bands_body(radio::read_band_lock("+SPLBAND: 0,256,0,5,0",
                                                                     "+SPLBAND: 1,0,384,0"));
    EXPECT_EQ(body.substr(0, 70),
              R"({"4G_TDD":[{"name":"TDD_34","label":"B34","locked":false},{"name":"TDD)");
    const nlohmann::json parsed = nlohmann::json::parse(body);
    const std::vector<std::string> keys = {"4G_TDD", "4G_FDD", "5G"};
    std::size_t at = 0;
    std::size_t words = 0;
    std::set<std::string> locked;
    for (const std::string& key : keys) {
        EXPECT_GT(body.find('"' + key + '"'), at) << key << " is out of order";
        at = body.find('"' + key + '"');
        for (const auto& band : parsed.at(key)) {
            const auto& entry = band_table.at(words++);
            EXPECT_EQ(band.at("name"), entry.name);
            EXPECT_EQ(band.at("label"), entry.label);
            if (band.at("locked").get<bool>())
                locked.insert(band.at("name"));
        }
    }
    EXPECT_EQ(words, 16u);
    EXPECT_EQ(locked, (std::set<std::string>{"TDD_41", "FDD_01", "FDD_03", "N01", "N77", "N78"}));
    // Six bands are locked and ten are not, so removing six four-letter "true" words and ten
    // five-letter "false" words leaves 675 characters; the whole body is 749.
    EXPECT_EQ(body.size() - 6 * 4 - 10 * 5, 675u); // 675 characters beside the true/false words
}

TEST(BandNames, CollectedFromTheBandsArray)
{
    // 32 names "x" and a 33rd "N78", to show that only the first 32 are kept.
    std::string thirty_three = R"({"bands":[)";
    for (int i = 0; i < 33; ++i)
        thirty_three += (i ? ",\"" : "\"") + std::string(i == 32 ? "N78" : "x") + "\"";
    thirty_three += "]}";
    // Names are the quoted strings inside the first [ after the "bands" key, up to ]; white space
    // and line breaks between items are allowed, empty names are kept, and a name of 31 bytes
    // fits.
    struct Case {
        std::string body;
        std::vector<std::string> names;
    } cases[] = {
        {R"({"bands":["TDD_41","FDD_03","N78"]})", {"TDD_41", "FDD_03", "N78"}},
        {"{\"bands\" : [ \"N41\" ,\r\n\t\"N78\" ]}", {"N41", "N78"}},
        {R"({"bands":[41,"N78"]})", {"N78"}},                   // unquoted items are passed over
        {R"({"bands":["N78"],"other":["N41"]})", {"N78"}},      // the array ends at ]
        {R"({"bands":[]})", {}},
        {R"({"bands":["","N1"]})", {"", "N1"}},
        {R"({"bands":"N78"})", {}},                             // no [ after the key
        {R"({"band":["N78"]})", {}},
        {R"({"bands":["N78)", {"N78"}},                         // an open quote runs to the end
        {R"({"bands":[")" + std::string(32, 'N') + R"(","N78"]})", {"N78"}}, // 32 bytes: skipped
        {R"({"bands":[")" + std::string(31, 'N') + R"("]})", {std::string(31, 'N')}},
        {thirty_three, std::vector<std::string>(32, "x")},      // the 33rd name is ignored
        {std::string("{\"bands\":[\"N41\"\0,\"N78\"]}", 24), {"N41"}}, // the body ends at NUL
    };
    for (const Case& c : cases)
        EXPECT_EQ(radio::collect_band_names(c.body), c.names) << c.body;
}

TEST(BandCommands, LockSendsTheMasksOfTheNamedBands)
{
    struct Case {
        std::string body;
        std::vector<std::string> set_commands; // between the NR clear and the radio on
    } cases[] = {
        {R"({"bands":["TDD_41","N78","N41"]})",
         {"AT+SPLBAND=1,0,256,0,0,0", "AT+SPLBAND=2,0,0,272,0"}},
        {R"({"bands":["FDD_01","FDD_03","TDD_38"]})", {"AT+SPLBAND=1,0,32,0,5,0"}},
        {R"({"bands":["N28","N28"]})", {"AT+SPLBAND=2,512,0,0,0"}},
        {R"({"bands":[]})", {}},
        {R"({"bands":["tdd_41","B3"]})", {}}, // names are exact keys, case included
        {R"({"bands":["TDD_40","FDD_08","N08","N77"]})",
         {"AT+SPLBAND=1,0,128,0,128,0", "AT+SPLBAND=2,128,0,128,0"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        // Every lock sequence has SFUN=5 and the NR clear before the set commands and SFUN=4 and
        // CGACT=0,1 after them; LTE masks go out with selector 1 and NR masks with selector 2,
        // each only when nonzero, so an empty or unknown-name list sends only the wrapper.
        std::vector<std::string> expected = {"AT+SFUN=5", "AT+SPLBAND=2,0,0,0,0"};
        expected.insert(expected.end(), c.set_commands.begin(), c.set_commands.end());
        expected.insert(expected.end(), {"AT+SFUN=4", "AT+CGACT=0,1"});
        // Duplicate names set the same bit, so N28 twice still gives 512.
        EXPECT_EQ(radio::lock_bands_commands(radio::band_masks(radio::collect_band_names(c.body))),
                  expected)
            << c.body;
    }
    // Unlocking sends all-zero masks for both groups inside the same wrapper.
    EXPECT_EQ(radio::unlock_bands_commands(),
              (std::vector<std::string>{"AT+SFUN=5", "AT+SPLBAND=1,0,0,0,0,0", "AT+SPLBAND=2,0,0,0,0",
                                        "AT+SFUN=4", "AT+CGACT=0,1"}));
}
