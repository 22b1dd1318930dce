// Traffic counting by the vnStat tools beside the daemon, and the data cap: while it is switched
// on, a thread of its own checks the count every 15 seconds and takes the data interface down
// once the cap is reached.
#pragma once

#include "http/request.h"
#include "traffic/traffic_text.h"
#include "traffic/vnstat_json.h"

namespace traffic {

// Starts the vnStat collector (creating its database first when missing) and, when the cap is
// switched on, the monitor.
void traffic_monitor_start();

void traffic_start_daemon();
TrafficSettings traffic_read_settings();
Totals traffic_read_totals();

http::Reply handle_get_total(const http::Request& request);
http::Reply handle_get_traffic_settings(const http::Request& request);
http::Reply handle_set_total(const http::Request& request);

} // namespace traffic
