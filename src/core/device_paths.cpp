/*
 * Prefixes a path with CELLGATE_ROOT minus its trailing slashes: "/r/" and "/proc/uptime" give
 * "/r/proc/uptime".
 */
#include "core/device_paths.h"

#include <cstdlib>

namespace core {

std::string device_path(std::string_view absolute_path)
{
    const char* root = std::getenv("CELLGATE_ROOT");
    std::string path = root ? root : "";
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    path += absolute_path;
    return path;
}

} // namespace core
