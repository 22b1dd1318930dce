// Every absolute path of the device is named here once and read through device_path(), which puts
// the directory in CELLGATE_ROOT (empty on a real device) in front of it. Tests and the demo point
// CELLGATE_ROOT at a directory of fake device files.
#pragma once

#include <string>
#include <string_view>

namespace core {

namespace paths {
inline constexpr std::string_view drop_caches = "/proc/sys/vm/drop_caches";
} // namespace paths

// CELLGATE_ROOT + absolute_path. Read from the environment on every call, so a root set before
// start-up is all it takes.
std::string device_path(std::string_view absolute_path);

} // namespace core
