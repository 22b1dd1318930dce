#include "traffic/vnstat_json.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace traffic {
namespace {

using json = nlohmann::json;
constexpr std::int64_t int64_max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64_min = std::numeric_limits<std::int64_t>::min();

// Follows the parse event by event and stops as soon as the first "total" object has closed.
// A parse error (a cut capture, text that is no JSON) only ends the reading; what was read stays.
class TotalsReader final : public nlohmann::json_sax<json> {
public:
    Totals totals; // set once the first total object has closed

    bool start_object(std::size_t) override
    {
        const bool total = !levels_.empty() && levels_.back().object && levels_.back().key == "total";
        levels_.push_back({true, total && !seen_total_, {}});
        seen_total_ = seen_total_ || total;
        return true;
    }
    bool end_object() override
    {
        const bool total = levels_.back().total;
        levels_.pop_back();
        if (!total)
            return true;
        totals = read_; // only now: a capture cut inside the object may have cut a number short
        return false;   // stops the parse: the first total object is all that is read
    }
    bool start_array(std::size_t) override
    {
        levels_.push_back({false, false, {}});
        return true;
    }
    bool end_array() override
    {
        levels_.pop_back();
        return true;
    }
    bool key(string_t& name) override
    {
        levels_.back().key = name;
        return true;
    }
    bool number_integer(number_integer_t value) override { return take(value); }
    bool number_unsigned(number_unsigned_t value) override
    {
        return take(value > static_cast<number_unsigned_t>(int64_max)
                        ? int64_max
                        : static_cast<std::int64_t>(value));
    }
    bool number_float(number_float_t value, const string_t&) override
    {
        if (!std::isfinite(value))
            return true;
        if (value >= 9.2233720368547758e18)
            return take(int64_max);
        if (value <= -9.2233720368547758e18)
            return take(int64_min);
        return take(static_cast<std::int64_t>(value));
    }
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        return false;
    }

private:
    struct Level {
        bool object;
        bool total; // the first object held by a "total" key
        std::string key;
    };
    std::vector<Level> levels_;
    bool seen_total_ = false;
    Totals read_;
    bool rx_read_ = false;
    bool tx_read_ = false;

    bool take(std::int64_t value)
    {
        if (levels_.empty() || !levels_.back().total)
            return true;
        const std::string& name = levels_.back().key;
        if (name == "rx" && !rx_read_) {
            read_.rx = value;
            rx_read_ = true;
        } else if (name == "tx" && !tx_read_) {
            read_.tx = value;
            tx_read_ = true;
        }
        return true;
    }
};

} // namespace

Totals read_totals(std::string_view vnstat_output)
{
    const std::size_t start = vnstat_output.find('{');
    if (start == std::string_view::npos)
        return {};
    vnstat_output.remove_prefix(start);
    TotalsReader reader;
    json::sax_parse(vnstat_output.begin(), vnstat_output.end(), &reader);
    return reader.totals;
}

std::int64_t total_bytes(const Totals& totals)
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow(totals.rx, totals.tx, &sum))
        return totals.rx > 0 ? int64_max : int64_min;
    return sum;
}

} // namespace traffic
