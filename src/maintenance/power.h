// Restarting and switching off the device, and dropping the kernel's page cache.
#pragma once

#include "http/request.h"

namespace maintenance {

// Each returns 0 when its program succeeded, else -1.
int reboot_device();
int power_off_device();
int drop_caches();

http::Reply handle_device_control(const http::Request& request);
http::Reply handle_clear_cache(const http::Request& request);

} // namespace maintenance
