// Reading the byte totals of the data interface out of what `vnstat -i IFACE --json` prints.
#pragma once

#include <cstdint>
#include <string_view>

namespace traffic {

struct Totals {
    std::int64_t rx = 0; // received bytes
    std::int64_t tx = 0; // transmitted bytes
};

// rx and tx of the first object held by a "total" key (vnStat 2 prints it under
// interfaces[0].traffic), each 0 when missing or not a number, both 0 when that object does not
// close. The JSON is read from the first '{' on, so a warning printed ahead of it does no harm,
// and a capture cut after that object still reads. "rx" and "tx" elsewhere (the per-period
// arrays) are never taken. Numbers beyond the signed 64-bit range are held at its limits.
Totals read_totals(std::string_view vnstat_output);

// rx + tx, held at the limits of the type instead of overflowing.
std::int64_t total_bytes(const Totals& totals);

} // namespace traffic
