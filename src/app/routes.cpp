#include "app/routes.h"

#include "charge/controller.h"
#include "maintenance/clock.h"
#include "maintenance/power.h"
#include "maintenance/update.h"
#include "modem/control.h"
#include "modem/device_info.h"
#include "radio/handlers.h"
#include "sms/handlers.h"
#include "traffic/monitor.h"
#include "traffic/reboot_schedule.h"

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
    {"/api/get/Total", traffic::handle_get_total},
    {"/api/get/set", traffic::handle_get_traffic_settings},
    {"/api/set/total", traffic::handle_set_total},
    {"/api/get/time", maintenance::handle_get_time},
    {"/api/set/time", maintenance::handle_set_time},
    {"/api/get/first-reboot", traffic::handle_get_reboot_job},
    {"/api/set/reboot", traffic::handle_set_reboot},
    {"/api/claen/cron", traffic::handle_clean_cron},
    {"/api/charge/config", charge::handle_charge_config},
    {"/api/charge/on", charge::handle_charge_on},
    {"/api/charge/off", charge::handle_charge_off},
    {"/api/sms", sms::handle_sms_list},
    {"/api/sms/send", sms::handle_sms_send},
    {"/api/sms/sent", sms::handle_sent_list},
    {"/api/sms/sent/*", sms::handle_sent_delete},
    {"/api/sms/config", sms::handle_sms_config_set, sms::handle_sms_config_get},
    {"/api/sms/webhook", sms::handle_webhook_set, sms::handle_webhook_get},
    {"/api/sms/webhook/test", sms::handle_webhook_test},
    {"/api/sms/fix", sms::handle_sms_fix_set, sms::handle_sms_fix_get},
    {"/api/sms/*", sms::handle_sms_delete},
    {"/api/update/version", maintenance::handle_update_version},
    {"/api/update/upload", maintenance::handle_update_upload},
    {"/api/update/download", maintenance::handle_update_download},
    {"/api/update/extract", maintenance::handle_update_extract},
    {"/api/update/install", maintenance::handle_update_install},
    {"/api/update/check", maintenance::handle_update_check},
};

} // namespace

// The span views the namespace-scope constexpr array, which lives for the whole program, so
// callers may keep it without it dangling. The table itself is never copied.
std::span<const http::Route> api_routes() { return routes; }

} // namespace app
