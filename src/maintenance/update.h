// The software update, step by step: bring a package onto the device (upload or download),
// unpack it, run its install.sh, then reboot; and ask the release manifest for a newer version.
#pragma once

#include "http/request.h"

#include <string_view>

namespace maintenance {

// Where the release manifest is looked for unless the config key "update_manifest_url" says
// otherwise.
inline constexpr std::string_view default_update_manifest_url =
    "https://updates.cellgate.invalid/manifest.json";

http::Reply handle_update_version(const http::Request& request);
http::Reply handle_update_upload(const http::Request& request);
http::Reply handle_update_download(const http::Request& request);
http::Reply handle_update_extract(const http::Request& request);
http::Reply handle_update_install(const http::Request& request);
http::Reply handle_update_check(const http::Request& request);

} // namespace maintenance
