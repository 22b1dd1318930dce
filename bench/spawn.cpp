// The spawn benchmark: core::run_command of `true` against its floor, posix_spawnp of `true`
// followed by a blocking waitpid, in the same loop of the same process. The two run in pairs,
// first one then the other, the order swapping every pair, so both meet the same state of the
// machine; the medians of each side's times and of the pairs' ratios are what count (a shared
// machine's stalls land on single runs and move a median little). Prints one JSON line,
// microseconds per run:
//
//     bench_spawn PAIRS
//     {"run_command_us":...,"posix_spawn_us":...,"run_command_mean_us":...,
//      "posix_spawn_mean_us":...,"pair_ratio":...,"pairs":...}
#include "core/run_command.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double mean(const std::vector<double>& values)
{
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

// Microseconds of one run of `body`; exits when the run fails.
template <typename Body> double timed(Body body)
{
    const Clock::time_point start = Clock::now();
    if (!body()) {
        std::fputs("bench_spawn: a run of `true` failed\n", stderr);
        std::exit(1);
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

bool through_run_command()
{
    static const std::vector<std::string> argv{"true"};
    std::string output;
    return core::run_command(output, 4096, argv) == 0;
}

bool through_posix_spawn()
{
    char program[] = "true";
    char* argv[] = {program, nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 1000;
    if (pairs <= 0) {
        std::fputs("usage: bench_spawn PAIRS\n", stderr);
        return 2;
    }
    // Warm both paths (page cache, the dynamic loader's work for `true`).
    for (int i = 0; i < pairs / 10 + 1; ++i) {
        timed(through_run_command);
        timed(through_posix_spawn);
    }

    std::vector<double> wrapped, floor;
    wrapped.reserve(static_cast<std::size_t>(pairs));
    floor.reserve(static_cast<std::size_t>(pairs));
    for (int i = 0; i < pairs; ++i) {
        if (i % 2) {
            floor.push_back(timed(through_posix_spawn));
            wrapped.push_back(timed(through_run_command));
        } else {
            wrapped.push_back(timed(through_run_command));
            floor.push_back(timed(through_posix_spawn));
        }
    }
    std::vector<double> ratios;
    for (std::size_t i = 0; i < wrapped.size(); ++i)
        ratios.push_back(wrapped[i] / floor[i]);
    std::printf("{\"run_command_us\":%.2f,\"posix_spawn_us\":%.2f,\"run_command_mean_us\":%.2f,"
                "\"posix_spawn_mean_us\":%.2f,\"pair_ratio\":%.4f,\"pairs\":%d}\n",
                median(wrapped), median(floor), mean(wrapped), mean(floor), median(ratios), pairs);
    return 0;
}
