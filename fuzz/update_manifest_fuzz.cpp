// The software update's texts: the release manifest, the version order, and the bodies that
// carry manifest fields and install output.
//
// Input: the manifest text. Its separators also cut it into up to three versions.
#include "support.h"

#include "maintenance/update_text.h"

#include <string>

namespace {

int sign(int value) { return (value > 0) - (value < 0); }

void check_manifest(std::string_view text)
{
    const auto info = maintenance::read_update_manifest(text);
    if (!info)
        return;
    FUZZ_CHECK(!info->version.empty());
    FUZZ_CHECK(info->version.size() <= maintenance::max_manifest_version_bytes);
    FUZZ_CHECK(info->url.size() <= maintenance::max_manifest_url_bytes);
    FUZZ_CHECK(info->changelog.size() <= maintenance::max_manifest_changelog_bytes);
    FUZZ_CHECK(info->size >= 0);
    FUZZ_CHECK(fuzz::valid_json(maintenance::update_check_body(*info)));
}

void check_order(std::string_view a, std::string_view b, std::string_view c)
{
    const int ab = sign(maintenance::compare_versions(a, b));
    const int ba = sign(maintenance::compare_versions(b, a));
    const int bc = sign(maintenance::compare_versions(b, c));
    const int ac = sign(maintenance::compare_versions(a, c));
    FUZZ_CHECK(maintenance::compare_versions(a, a) == 0);
    FUZZ_CHECK(ab == -ba);
    if (ab <= 0 && bc <= 0)
        FUZZ_CHECK(ac <= 0);
    if (ab == 0)
        FUZZ_CHECK(ac == bc);
    // A missing component counts as "0".
    FUZZ_CHECK(maintenance::compare_versions(a, std::string(a) + ".0") == 0);
    FUZZ_CHECK(maintenance::has_update(a, b) == (ab > 0));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    const std::string_view text = input.rest();
    check_manifest(text);

    const std::string_view a = input.part();
    const std::string_view b = input.part();
    const std::string_view c = input.rest();
    check_order(a, b, c);

    // Install output of any bytes, cut to its buffer, still makes valid JSON.
    FUZZ_CHECK(fuzz::valid_json(maintenance::install_failed_body(text)));
    FUZZ_CHECK(fuzz::valid_json(maintenance::install_success_body(text)));
    return 0;
}
