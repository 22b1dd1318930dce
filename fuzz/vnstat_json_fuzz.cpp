// vnStat's JSON output: the totals of the data interface, read event by event.
//
// Input: the text as vnStat printed it; a separator splits off an ending that is appended to
// check that nothing after the first total object changes the reading.
#include "support.h"

#include "traffic/traffic_text.h"
#include "traffic/vnstat_json.h"

#include <string>

namespace {

bool same(const traffic::Totals& a, const traffic::Totals& b) { return a.rx == b.rx && a.tx == b.tx; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    const std::string_view text = input.part();
    const std::string_view ending = input.rest();

    const traffic::Totals totals = traffic::read_totals(text);
    (void)traffic::total_bytes(totals);
    FUZZ_CHECK(fuzz::valid_json(traffic::totals_body(totals)));

    // Totals are only taken once their object has closed, and the reading stops there: a capture
    // that goes on (or is cut) after it reads the same.
    if (totals.rx != 0 || totals.tx != 0)
        FUZZ_CHECK(same(traffic::read_totals(std::string(text) + std::string(ending)), totals));

    // A warning printed ahead of the JSON does no harm (a warning has no '{' of its own).
    std::string warning(ending);
    std::erase(warning, '{');
    FUZZ_CHECK(same(traffic::read_totals(warning + std::string(text)), totals));
    return 0;
}
