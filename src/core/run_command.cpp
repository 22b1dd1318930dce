#include "core/run_command.h"

#include "core/unique_fd.h"

#include <glib-unix.h>
#include <glib.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

extern char** environ;

namespace core {
namespace {

using Clock = std::chrono::steady_clock;


std::vector<char*> argument_vector(const std::vector<std::string>& argv)
{
    std::vector<char*> out;
    const std::size_t count = std::min(argv.size(), max_command_arguments + 1);
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(const_cast<char*>(argv[i].c_str()));
    out.push_back(nullptr);
    return out;
}

// Spawn attributes shared by every child: default signal dispositions, an empty signal mask,
// and a process group of its own so that a time-out kills everything the program started.
struct SpawnAttr {
    posix_spawnattr_t attr;
    SpawnAttr()
    {
        posix_spawnattr_init(&attr);
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attr, &all);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                            POSIX_SPAWN_SETPGROUP);
    }
    ~SpawnAttr() { posix_spawnattr_destroy(&attr); }
};

struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

// Starts argv with stdin from in_fd and stdout+stderr to out_fd; the child keeps no other
// descriptor of the daemon. Returns the pid or -1.
pid_t spawn(const std::vector<std::string>& argv, int in_fd, int out_fd)
{
    if (argv.empty())
        return -1;
    FileActions fa;
    posix_spawn_file_actions_adddup2(&fa.actions, in_fd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&fa.actions, out_fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&fa.actions, out_fd, STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&fa.actions, STDERR_FILENO + 1);
    SpawnAttr attr;
    std::vector<char*> args = argument_vector(argv);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &fa.actions, &attr.attr, args.data(), environ) != 0)
        return -1;
    return pid;
}

void kill_group(pid_t pid)
{
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
}

// Waits for pid until the deadline; kills its group when the deadline passes. Returns the wait
// status, or -1 when the child was killed for its time.
int wait_bounded(pid_t pid, Clock::time_point deadline)
{
    int status = 0;
    // A program usually ends right after closing its output: look again soon, then less often.
    auto pause = std::chrono::microseconds(20);
    for (;;) {
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return status;
        if (r < 0 && errno != EINTR)
            return -1;
        if (Clock::now() >= deadline) {
            kill_group(pid);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return -1;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(20'000));
    }
}

void trim_end(std::string& text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
}

int ms_until(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 1'000'000));
}

} // namespace

int run_command(std::string& output, std::size_t size, const std::vector<std::string>& argv,
                std::chrono::milliseconds time_limit)
{
    const Clock::time_point deadline = Clock::now() + time_limit;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    UniqueFd read_end(ends[0]);
    UniqueFd write_end(ends[1]);
    UniqueFd null_in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (null_in.get() < 0)
        return -1;

    const pid_t pid = spawn(argv, null_in.get(), write_end.get());
    write_end.reset();
    if (pid < 0) {
        output.clear(); // a program that cannot be started said nothing
        return -1;
    }

    const std::size_t room = size > 0 ? size - 1 : 0;
    std::string text;
    text.reserve(std::min<std::size_t>(room, 4096));
    bool child_gone = false;
    int status = 0;
    while (text.size() < room && Clock::now() < deadline) {
        // A program may leave something in the background that keeps the pipe open: once the
        // program itself has ended and the pipe stays quiet, its output is complete.
        pollfd pfd{read_end.get(), POLLIN, 0};
        const int wait_ms = child_gone ? 0 : std::min(ms_until(deadline), 100);
        int ready = ::poll(&pfd, 1, wait_ms);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            if (child_gone)
                break;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                child_gone = true;
                continue;
            }
            if (Clock::now() >= deadline)
                break;
            continue;
        }
        char chunk[4096];
        const std::size_t want = std::min(sizeof chunk, room - text.size());
        ssize_t n = ::read(read_end.get(), chunk, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    read_end.reset();

    if (!child_gone)
        status = wait_bounded(pid, deadline);
    trim_end(text);
    output = std::move(text);
    return (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) ? 0 : -1;
}

namespace {

struct BackgroundJob {
    pid_t pid;
    guint timeout_id;
};

gboolean on_job_overdue(gpointer data)
{
    auto* job = static_cast<BackgroundJob*>(data);
    job->timeout_id = 0;
    kill_group(job->pid);
    return G_SOURCE_REMOVE;
}

void on_job_exit(GPid pid, gint /*status*/, gpointer data)
{
    auto* job = static_cast<BackgroundJob*>(data);
    if (job->timeout_id)
        g_source_remove(job->timeout_id);
    // The program's own group may still hold children it left behind; they go with it.
    ::kill(-pid, SIGKILL);
    g_spawn_close_pid(pid);
    delete job;
}

// An anonymous in-memory file holding text, positioned at its start; -1 on failure.
int memory_file(const std::string& text)
{
    UniqueFd fd(::memfd_create("cellgate-input", MFD_CLOEXEC));
    if (fd.get() < 0)
        return -1;
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        done += static_cast<std::size_t>(n);
    }
    if (::lseek(fd.get(), 0, SEEK_SET) != 0)
        return -1;
    return fd.release();
}

} // namespace

bool run_background(const std::vector<std::string>& argv, BackgroundOptions options)
{
    UniqueFd input(options.input.empty() ? ::open("/dev/null", O_RDONLY | O_CLOEXEC)
                                   : memory_file(options.input));
    UniqueFd null_out(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (input.get() < 0 || null_out.get() < 0)
        return false;
    const pid_t pid = spawn(argv, input.get(), null_out.get());
    if (pid < 0)
        return false;
    auto* job = new BackgroundJob{pid, 0};
    const auto limit_ms = static_cast<guint>(std::max<long long>(options.time_limit.count(), 1));
    job->timeout_id = g_timeout_add(limit_ms, on_job_overdue, job);
    g_child_watch_add(pid, on_job_exit, job);
    return true;
}

} // namespace core
