/*
 * Checks the cell survey, which parses a serving-cell reply and a neighbour reply with
 * parse_engineering_reply, merges them through survey_cells and renders the list with cells_body.
 * It also checks the cell-lock request reader and the AT command lists for locking and unlocking.
 * Expected bodies are assembled from the cell and body helpers, so each case states only its
 * values. NR neighbours arrive as rows with one column per cell, while LTE neighbours arrive as
 * one item per cell. Measurements are the modem's integers divided by 100, so -9850 reads as
 * -98.50.
 */
#include "radio/cell_lock.h"
#include "radio/cells.h"
#include "radio/serving_cell.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using radio::parse_engineering_reply;

namespace {

// Replies to the four engineering queries as the modem gives them.
const std::string nr_serving = "78-627264-101--9850--1050-460,01,460,00,460,11-1A2B3C4D5-30-100-4-"
                               "0,1,0,1,0,1,0,1--7400-2,2,4,4-0-1-2150-273-0,0,0,0\r\n\r\nOK";
// Rows band, arfcn, pci, rsrp, rsrq, sinr; one column per neighbour.
const std::string nr_neighbours = "78,41-520,0-101,202--950,-960--110,-120-150,30\r\n\r\nOK";
// Three neighbour columns, then two extra rows after the sinr row that do not become cells; -10250
// in the first column becomes rsrp -102.50.
const std::string nr_neighbours_wide =
    "78,78,41-627264,627264,504990-305,412,202--10250,-11000,-9800--1150,-1300,-1000-850,-200,"
    "1230-1,1,0-0,0,0\r\n\r\nOK";
// The sinr row is missing, so these five rows produce no NR neighbour, not even the column whose
// arfcn is 520.
const std::string nr_neighbours_5_items = "78,41-520,0-101,202--950,-960--110,-120\r\n\r\nOK";
// Items 0 to 4 are band, arfcn, pci, rsrp and rsrq; sinr is item 33, here 1320, which shows up as
// 13.20.
const std::string lte_serving = "3-1650-256--8925--1075-460,00,460,01-6A2B01-20-5-1-0-2-3-1-0-15-2-"
                                "0,0,0,0-1-100-50-0-1-0-1-0-3-0-2-0-0-0--300-1320-0-1,2\r\n\r\nOK";
// Ends at item 32, so the sinr item is absent; the serving cell drops out while the neighbours are
// still listed.
const std::string lte_serving_33_items = "3-1650-256--8925--1075-460,00,460,01-6A2B01-20-5-1-0-2-"
                                         "3-1-0-15-2-0,0,0,0-1-100-50-0-1-0-1-0-3-0-2-0-0-0--300";
// One row per neighbour: arfcn, pci, rsrp, rsrq, rssi, -, sinr, ... band in field 12.
const std::string lte_neighbours =
    "1825,77,-10100,-1400,-7200,0,-250,0,0,0,0,0,3,0-"
    "38950,12,-11200,-1550,-8000,0,-600-"        // field 12 missing: band 0
    "100,0,-9000,-1000,0,0,100,0,0,0,0,0,1\r\n\r\nOK"; // pci 0: left out

// Builds one expected cell object: rat and band are quoted, numbers is pasted in raw and isServing
// goes last, in the key order the output uses.
std::string cell(const std::string& rat, const std::string& band, const std::string& numbers,
                 bool serving)
{
    return R"({"rat":")" + rat + R"(","band":")" + band + "\"," + numbers +
           (serving ? ",\"isServing\":true}" : ",\"isServing\":false}");
}

// Wraps the expected cells in the Code 0 envelope; with no cells it gives "Data":[] exactly, as
// the two nothing-read cases expect.
std::string body(const std::vector<std::string>& cells)
{
    std::string text = R"({"Code":0,"Error":"","Data":[)";
    for (std::size_t i = 0; i < cells.size(); ++i)
        text += (i ? "," : "") + cells[i];
    return text + "]}";
}

// Parses both replies separately and renders the survey; an empty or failing reply just
// contributes no cells.
std::string survey(const std::string& serving, const std::string& neighbours, bool nr)
{
    return radio::cells_body(radio::survey_cells(parse_engineering_reply(serving),
                                                 parse_engineering_reply(neighbours), nr));
}

} // namespace

TEST(CellSurvey, ServingCellFirstThenNeighbours)
{
    // The serving cell from nr_serving: band 78 becomes N78, and 2150 in item 15 becomes sinr
    // 21.50.
    const std::string nr_cell = cell(
        "5G", "N78", R"("arfcn":627264,"pci":101,"rsrp":-98.50,"rsrq":-10.50,"sinr":21.50)", true);
    // Only the first neighbour column survives: its arfcn is 520, while the second column has
    // arfcn 0.
    const std::string nr_520 =
        cell("5G", "N78", R"("arfcn":520,"pci":101,"rsrp":-9.50,"rsrq":-1.10,"sinr":1.50)", false);
    const std::string lte_cell = cell(
        "4G", "B3", R"("arfcn":1650,"pci":256,"rsrp":-89.25,"rsrq":-10.75,"sinr":13.20)", true);
    // First LTE neighbour row: field 12 holds 3, giving band B3, and -250 in field 6 reads as sinr
    // -2.50.
    const std::string lte_77 =
        cell("4G", "B3", R"("arfcn":1825,"pci":77,"rsrp":-101.00,"rsrq":-14.00,"sinr":-2.50)", false);
    // The second row stops after field 6, so its band reads as 0 and becomes B0 instead of the
    // cell being dropped.
    const std::string lte_12 = cell(
        "4G", "B0", R"("arfcn":38950,"pci":12,"rsrp":-112.00,"rsrq":-15.50,"sinr":-6.00)", false);
    // One case holds the serving and neighbour replies, whether they are read with the NR layout,
    // and the full expected body.
    struct Case {
        const char* what;
        std::string serving, neighbours;
        bool nr;
        std::string body;
    } cases[] = {
        {"NR: the column with arfcn 0 is left out", nr_serving, nr_neighbours, true,
         body({nr_cell, nr_520})},
        {"NR: three columns", nr_serving, nr_neighbours_wide, true,
         body({nr_cell,
               cell("5G", "N78",
                    R"("arfcn":627264,"pci":305,"rsrp":-102.50,"rsrq":-11.50,"sinr":8.50)", false),
               cell("5G", "N78",
                    R"("arfcn":627264,"pci":412,"rsrp":-110.00,"rsrq":-13.00,"sinr":-2.00)", false),
               cell("5G", "N41",
                    R"("arfcn":504990,"pci":202,"rsrp":-98.00,"rsrq":-10.00,"sinr":12.30)",
                    false)})},
        {"NR: 5 neighbour items add nothing", nr_serving, nr_neighbours_5_items, true,
         body({nr_cell})},
        {"NR: serving query failed, no leading comma", "", nr_neighbours, true, body({nr_520})},
        {"NR: empty item 0 gives the band N", " " + nr_serving.substr(2), "", true,
         body({cell("5G", "N",
                    R"("arfcn":627264,"pci":101,"rsrp":-98.50,"rsrq":-10.50,"sinr":21.50)", true)})},
        {"NR: 16 columns in item 0, fewer in the others", "",
         "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17-520-101--950--110-150", true,
         body({cell("5G", "N1", R"("arfcn":520,"pci":101,"rsrp":-9.50,"rsrq":-1.10,"sinr":1.50)",
                    false)})},
        {"LTE: empty field 12 is band 0, pci 0 left out", lte_serving, lte_neighbours, false,
         body({lte_cell, lte_77, lte_12})},
        {"LTE: 33 serving items", lte_serving_33_items, lte_neighbours, false,
         body({lte_77, lte_12})},
        {"nothing read", "", "", false, R"({"Code":0,"Error":"","Data":[]})"},
        {"nothing read", "ERROR", "+CME ERROR: 100", true, R"({"Code":0,"Error":"","Data":[]})"},
    };
    // The case description is printed on failure because several expected bodies look alike.
    for (const Case& c : cases)
        EXPECT_EQ(survey(c.serving, c.neighbours, c.nr), c.body) << c.what;
    // NR and LTE neighbours are asked for with different query arguments.
    EXPECT_EQ(radio::neighbour_query(true), "AT+SPENGMD=0,14,2");
    EXPECT_EQ(radio::neighbour_query(false), "AT+SPENGMD=0,6,6");
}

TEST(CellSurvey, SixtyFourNeighboursMakeOneValidBody)
{
    // Long band texts full of characters that need escaping push the body well past 8 KiB.
    std::string band;
    // Each pass appends a double quote and a backslash, both escaped to two bytes in JSON, so 15
    // passes give 30 bytes that render as 60.
    for (int i = 0; i < 15; ++i)
        band += "\"\\";
    band += '\xff'; // 31 bytes, the last not UTF-8
    std::string rows;
    // Seventy LTE neighbour rows, pci 1 to 70, each carrying the band text as field 12; the
    // trailing dash separates the rows.
    for (int i = 1; i <= 70; ++i)
        rows += "38950," + std::to_string(i) + ",-10250,-1150,-7400,12,-350,40,65535,1,255,0," +
                band + "-";
    const std::string text = survey(lte_serving, rows, false);
    // Sixty-four bands of about 60 escaped bytes each already pass 8192, so the body must come out
    // whole beyond that size.
    EXPECT_GT(text.size(), 8192u);
    const nlohmann::json parsed = nlohmann::json::parse(text);
    ASSERT_EQ(parsed.at("Data").size(), 65u); // the serving cell and the first 64 rows
    // Index 64 is the last neighbour kept, pci 64, since index 0 holds the serving cell and rows
    // 65 to 70 never reach the survey.
    EXPECT_EQ(parsed.at("Data").at(64).at("pci"), 64);
    // The 30 escaped bytes come back unchanged after parsing, and the 0xFF byte comes back as
    // U+FFFD, so escaping and UTF-8 repair both hold at this size.
    EXPECT_EQ(parsed.at("Data").at(64).at("band"), "B" + band.substr(0, 30) + "\uFFFD");
}

TEST(CellSurvey, GarbledRepliesStillGiveValidJson)
{
    std::string noise;
    // Because 37 is odd, i * 37 + 11 modulo 256 walks through every byte value, NUL included,
    // before it repeats.
    for (std::size_t i = 0; noise.size() < (1 << 20); ++i)
        noise += static_cast<char>((i * 37 + 11) % 256);
    // Besides the noise: a megabyte of dashes and a megabyte of commas, which press on the item
    // and field caps, plus short odd shapes.
    const std::string replies[] = {noise, std::string(1 << 20, '-'), std::string(1 << 20, ','),
                                   "-,-,-,-,-,-,-", "1-1-1-1-1-1", std::string(200, '9')};
    for (const std::string& reply : replies)
        for (const bool nr : {true, false}) {
            const std::string text = survey(reply, reply, nr);
            EXPECT_TRUE(nlohmann::json::accept(text)) << text.substr(0, 200);
        }
}

// arfcn and pci are taken only from quoted strings of at most 31 digits, and an overlong
// technology is dropped too. A bad value empties just that field while the other keys are still
// read, in any order and with spaces around the colon.
TEST(CellLock, RequestValuesAreQuotedAndDigitsOnly)
{
    struct Case {
        std::string body;
        std::string technology, arfcn, pci;
    } cases[] = {
        {R"({"technology":"NR","arfcn":"520","pci":"101"})", "NR", "520", "101"},
        {R"({"pci" : "101", "arfcn" : "1650", "technology" : "LTE"})", "LTE", "1650", "101"},
        {R"({"technology":"NR","arfcn":520,"pci":"101"})", "NR", "", "101"}, // a number is not read
        {R"({"arfcn":"52a0","pci":"-101"})", "", "", ""},
        {R"({"arfcn":" 520","pci":"1.5"})", "", "", ""},
        {R"({"arfcn":"520\r\nAT+CFUN=0","pci":"1;AT"})", "", "", ""},
        {R"({"pci":")" + std::string(31, '7') + "\"}", "", "", std::string(31, '7')},
        {R"({"pci":")" + std::string(32, '7') + "\"}", "", "", ""},
        {R"({"technology":")" + std::string(32, 'n') + R"(r"})", "", "", ""},
        {R"({"technology":"NR","arfcn":"520)", "NR", "", ""}, // no closing quote
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        // The body is raw text; an empty body, as in the last case, yields a request with every
        // field empty.
        const radio::CellLockRequest request = radio::read_cell_lock_request(c.body);
        EXPECT_EQ(request.technology, c.technology) << c.body;
        EXPECT_EQ(request.arfcn, c.arfcn) << c.body;
        EXPECT_EQ(request.pci, c.pci) << c.body;
    }
}

TEST(CellLock, ForcingModeAndCommands)
{
    struct Case {
        std::string technology, mode;
    } cases[] = {
        {"NR", "16"}, {"nr5", "16"}, {"5G", "16"}, {"5g", "16"}, {"SA 5G", "16"},
        {"lte", "12"}, {"LTE", "12"}, {"", "12"}, {"Nr", "12"}, {"4G", "12"},
    };
    // NR, nr5, 5G, 5g and SA 5G give mode 16, while Nr, empty text, lte and 4G all get 12.
    for (const Case& c : cases)
        EXPECT_EQ(radio::forcing_mode(c.technology), c.mode) << c.technology;

    // The three commands that open every sequence: AT+SFUN=5 first, then the mode 12 and mode 16
    // forcings both set to 0.
    const std::vector<std::string> clear = {"AT+SFUN=5", "AT+SPFORCEFRQ=12,0", "AT+SPFORCEFRQ=16,0"};
    // Expected lock sequence: the clearing commands, the given forcing command, then AT+SFUN=4 and
    // AT+CGACT=0,1 last.
    const auto lock = [&](const std::string& force) {
        std::vector<std::string> commands = clear;
        commands.insert(commands.end(), {force, "AT+SFUN=4", "AT+CGACT=0,1"});
        return commands;
    };
    // NR with arfcn 520 and pci 101 gives forcing mode 16, then 2, then the two values.
    EXPECT_EQ(radio::lock_cell_commands(radio::read_cell_lock_request(
                  R"({"technology":"NR","arfcn":"520","pci":"101"})")),
              lock("AT+SPFORCEFRQ=16,2,520,101"));
    // The unquoted arfcn is not read and pci is absent, yet the forcing command is still sent,
    // with both positions empty.
    EXPECT_EQ(radio::lock_cell_commands(
                  radio::read_cell_lock_request(R"({"technology":"LTE","arfcn":1650})")),
              lock("AT+SPFORCEFRQ=12,2,,")); // unusable values leave their positions empty
    // Unlocking is the clearing sequence followed by the same two closing commands, with no
    // forcing command between them.
    std::vector<std::string> unlock = clear;
    unlock.insert(unlock.end(), {"AT+SFUN=4", "AT+CGACT=0,1"});
    EXPECT_EQ(radio::unlock_cell_commands(), unlock);
}
