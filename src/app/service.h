// The process: bringing the service up, the main loop, and the orderly stop.
#pragma once

#include <string_view>

namespace app {

// Brings the subsystems up and opens the listener; 0, or -1 when the listener cannot be opened.
int start_server(std::string_view port_text);

// Runs until SIGINT or SIGTERM.
void run_main_loop();

// Tears the service down; called once, after the loop has ended.
void stop_server();

} // namespace app
