// Posting received messages to the web hook the owner configured. curl does the POST in the
// background; the daemon never waits for the network.
#pragma once

#include "store/records.h"

namespace sms {

// Starts the POST of one message when the web hook is on and has a url; returns at once.
void forward_sms(const store::ReceivedSms& message);

// Forwards the test message; 0 when started, -1 when the web hook is off or has no url.
int send_test_notification();

} // namespace sms
