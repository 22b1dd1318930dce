// The scheduled reboot: one job line in root's cron table, which the cron daemon carries out.
#pragma once

#include "http/request.h"

namespace traffic {

http::Reply handle_get_reboot_job(const http::Request& request);
http::Reply handle_set_reboot(const http::Request& request);
http::Reply handle_clean_cron(const http::Request& request);

} // namespace traffic
