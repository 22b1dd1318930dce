#include "app/routes.h"

#include "maintenance/power.h"
#include "modem/control.h"
#include "modem/device_info.h"
#include "radio/handlers.h"

namespace app {
namespace {

// Tried in this order; the first pattern that matches the whole path wins.
constexpr http::Route routes[] = {
    {"/api/info", modem::handle_info},
    {"/api/at", modem::handle_at},
    {"/api/set_network", modem::handle_set_network},
    {"/api/switch", modem::handle_switch},
    {"/api/airplane_mode", modem::handle_airplane_mode},
    {"/api/device_control", maintenance::handle_device_control},
    {"/api/clear_cache", maintenance::handle_clear_cache},
    {"/api/current_band", radio::handle_current_band},
    {"/api/bands", radio::handle_bands},
    {"/api/lock_bands", radio::handle_lock_bands},
    {"/api/unlock_bands", radio::handle_unlock_bands},
    {"/api/cells", radio::handle_cells},
    {"/api/lock_cell", radio::handle_lock_cell},
    {"/api/unlock_cell", radio::handle_unlock_cell},
};

} // namespace

std::span<const http::Route> api_routes() { return routes; }

} // namespace app
