// The one way outside programs are started: an argument vector, no shell unless the caller names
// one, standard output and standard error captured together, and a time bound after which the
// program (with everything it started in its process group) is killed.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace core {

// Arguments after the program name that reach the program; further ones are dropped.
inline constexpr std::size_t max_command_arguments = 30;

inline constexpr std::chrono::milliseconds default_command_time_limit{30'000};

// Runs argv[0] (looked up on PATH) with argv[1..]. output receives at most size-1 bytes of what
// the program wrote, with trailing line feeds, carriage returns and spaces removed; it is left
// untouched when no process could be created. Returns 0 when the program exited with status 0,
// else -1 (not found, non-zero status, killed, or over its time limit).
int run_command(std::string& output, std::size_t size, const std::vector<std::string>& argv,
                std::chrono::milliseconds time_limit = default_command_time_limit);

struct BackgroundOptions {
    // Handed to the program as its standard input (from an anonymous in-memory file, so no other
    // job can read or change it). Empty: standard input is /dev/null.
    std::string input;
    std::chrono::milliseconds time_limit = default_command_time_limit;
};

// Starts a program that runs on while the caller goes on. Its output is discarded; the main loop
// reaps it when it ends and kills it when it outlives its time limit. Returns false when it could
// not be started.
bool run_background(const std::vector<std::string>& argv, BackgroundOptions options = {});

} // namespace core
