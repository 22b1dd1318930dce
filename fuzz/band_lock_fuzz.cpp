// Band and cell locking: the modem's band-lock replies (checked against sscanf itself, which the
// reading follows), the band names of a lock request and their masks, and the cell-lock request
// with the commands it produces.
//
// Input: the LTE reply, a separator, the NR reply, a separator, the request body.
#include "support.h"

#include "radio/bands.h"
#include "radio/cell_lock.h"
#include "radio/power_cycle.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// What sscanf makes of the reply from "+SPLBAND:" on, the pattern's values in order.
void scanned(std::string_view reply, const char* pattern, int& first, int& second)
{
    first = second = 0;
    const std::string text(reply.substr(0, reply.find('\0')));
    const std::size_t at = text.find("+SPLBAND:");
    if (at == std::string::npos)
        return;
    std::sscanf(text.c_str() + at, pattern, &first, &second);
}

void check_band_lock(std::string_view lte_reply, std::string_view nr_reply)
{
    const radio::BandLock lock = radio::read_band_lock(lte_reply, nr_reply);
    int lte_tdd, lte_fdd, nr_fdd, nr_tdd;
    scanned(lte_reply, "+SPLBAND: 0,%d,0,%d,0", lte_tdd, lte_fdd);
    scanned(nr_reply, "+SPLBAND: %d,0,%d,0", nr_fdd, nr_tdd);
    FUZZ_CHECK(lock.lte_tdd == static_cast<std::uint32_t>(lte_tdd));
    FUZZ_CHECK(lock.lte_fdd == static_cast<std::uint32_t>(lte_fdd));
    FUZZ_CHECK(lock.nr_fdd == static_cast<std::uint32_t>(nr_fdd));
    FUZZ_CHECK(lock.nr_tdd == static_cast<std::uint32_t>(nr_tdd));
    FUZZ_CHECK(fuzz::valid_json(radio::bands_body(lock)));
}

bool printable_command(const std::string& command)
{
    return command.starts_with("AT+") && std::all_of(command.begin(), command.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '=' ||
                      c == ',';
           });
}

void check_band_request(std::string_view body)
{
    const std::vector<std::string> names = radio::collect_band_names(body);
    const std::string_view text = body.substr(0, body.find('\0'));
    FUZZ_CHECK(names.size() <= radio::max_band_names);
    for (const std::string& name : names) {
        FUZZ_CHECK(name.size() <= radio::max_band_name_bytes);
        FUZZ_CHECK(name.find('"') == std::string::npos);
        FUZZ_CHECK(text.find(name) != std::string_view::npos);
    }
    if (!names.empty())
        FUZZ_CHECK(text.find("\"bands\"") != std::string_view::npos);

    // Exactly the named bands are locked: each bit means one band within its mask.
    const radio::BandLock lock = radio::band_masks(names);
    for (const radio::Band& band : radio::band_table) {
        const bool named = std::find(names.begin(), names.end(), band.name) != names.end();
        FUZZ_CHECK(radio::band_locked(band, lock) == named);
    }
    const std::vector<std::string> commands = radio::lock_bands_commands(lock);
    FUZZ_CHECK(commands.size() >= 4 && commands.front() == radio::radio_off_command);
    for (const std::string& command : commands)
        FUZZ_CHECK(printable_command(command));
}

void check_cell_request(std::string_view body)
{
    const radio::CellLockRequest request = radio::read_cell_lock_request(body);
    for (const std::string* value : {&request.technology, &request.arfcn, &request.pci})
        FUZZ_CHECK(value->size() <= radio::max_cell_lock_value_bytes);
    for (const std::string* value : {&request.arfcn, &request.pci})
        FUZZ_CHECK(std::all_of(value->begin(), value->end(), [](char c) { return c >= '0' && c <= '9'; }));
    // Nothing of the request but digits reaches the modem.
    for (const std::string& command : radio::lock_cell_commands(request))
        FUZZ_CHECK(printable_command(command));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    const std::string_view lte_reply = input.part();
    const std::string_view nr_reply = input.part();
    const std::string_view body = input.rest();

    check_band_lock(lte_reply, nr_reply);
    check_band_request(body);
    check_cell_request(body);
    return 0;
}
