// The SMS endpoints: inbox and sent box, sending, deleting, limits, web hook and receive fix.
#pragma once

#include "http/request.h"

namespace sms {

http::Reply handle_sms_list(const http::Request& request);
http::Reply handle_sms_send(const http::Request& request);
http::Reply handle_sent_list(const http::Request& request);
http::Reply handle_sent_delete(const http::Request& request);
http::Reply handle_sms_config_get(const http::Request& request);
http::Reply handle_sms_config_set(const http::Request& request);
http::Reply handle_webhook_get(const http::Request& request);
http::Reply handle_webhook_set(const http::Request& request);
http::Reply handle_webhook_test(const http::Request& request);
http::Reply handle_sms_fix_get(const http::Request& request);
http::Reply handle_sms_fix_set(const http::Request& request);
http::Reply handle_sms_delete(const http::Request& request);

} // namespace sms
