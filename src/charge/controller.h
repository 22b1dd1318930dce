// The charge controller: keeps the battery between two thresholds, driven by the kernel's
// battery events.
#pragma once

#include "http/request.h"

namespace charge {

// Loads the settings and, when the controller is on, starts watching battery events.
void charge_controller_init();

// Allows (true) or stops (false) charging. 0, or -1 when the charger cannot be written.
int set_charging(bool allow);

// One evaluation of the threshold rule.
void charge_control_step();

http::Reply handle_charge_config(const http::Request& request);
http::Reply handle_charge_on(const http::Request& request);
http::Reply handle_charge_off(const http::Request& request);

} // namespace charge
