// The radio endpoints: serving cell, band locking, cell survey and cell locking.
#pragma once

#include "http/request.h"

namespace radio {

http::Reply handle_current_band(const http::Request& request);
http::Reply handle_bands(const http::Request& request);
http::Reply handle_lock_bands(const http::Request& request);
http::Reply handle_unlock_bands(const http::Request& request);
http::Reply handle_cells(const http::Request& request);
http::Reply handle_lock_cell(const http::Request& request);
http::Reply handle_unlock_cell(const http::Request& request);

} // namespace radio
