#include "app/routes.h"

#include "maintenance/power.h"

namespace app {
namespace {

// Tried in this order; the first pattern that matches the whole path wins.
constexpr http::Route routes[] = {
    {"/api/device_control", maintenance::handle_device_control},
    {"/api/clear_cache", maintenance::handle_clear_cache},
};

} // namespace

std::span<const http::Route> api_routes() { return routes; }

} // namespace app
