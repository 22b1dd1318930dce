/*
 * Runs real programs through core::run_command, which takes an output string, a buffer size, an
 * argument vector and an optional time limit. It returns 0 for exit status 0 and -1 for a nonzero
 * status, a signal, a missing program or a time-out. The output joins standard output and standard
 * error, keeps leading spaces, loses trailing whitespace and holds at most size minus one bytes.
 */
#include "core/run_command.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>

using core::run_command;

namespace {
// Runs one shell line so each case can choose its output, exit status or signal.
std::vector<std::string> sh(const std::string& line) { return {"sh", "-c", line}; }
} // namespace

TEST(RunCommand, StatusAndCapturedOutput)
{
    struct Case {
        std::vector<std::string> argv;
        std::size_t size;
        int result;
        std::string output;
    } cases[] = {
        {sh("echo hello"), 64, 0, "hello"},
        {sh("exit 3"), 64, -1, ""},
        {sh("echo failing; exit 3"), 64, -1, "failing"},
        {sh("printf '\\n\\n  \\r\\n'"), 64, 0, ""},
        {sh("printf '  lead and tail \\n \\n'"), 64, 0, "  lead and tail"},
        {sh("echo only-stderr >&2"), 64, 0, "only-stderr"},
        {sh("echo out; echo err >&2; echo out2"), 64, 0, "out\nerr\nout2"},
        {sh("printf '%0100d' 0"), 16, 0, std::string(15, '0')},
        {sh("true"), 1, 0, ""},
        {sh("kill -9 $$"), 64, -1, ""},
        {{"/nonexistent/program"}, 64, -1, ""},
        {{"cellgate-no-such-program"}, 64, -1, ""},
    };
    // With size 16 the 100-character output keeps 15 bytes, and size 1 keeps none.
    for (const Case& c : cases) {
        // Seeded with text so each case also shows out is replaced, even when the program cannot
        // start.
        std::string out = "stale";
        EXPECT_EQ(run_command(out, c.size, c.argv), c.result) << c.argv.back();
        EXPECT_EQ(out, c.output) << c.argv.back();
    }
}

TEST(RunCommand, OnlyThirtyArgumentsReachTheProgram)
{
    // Forty extra arguments are offered; the echo reports how many got through.
    std::vector<std::string> argv = {"sh", "-c", "echo $#", "zero"};
    for (int i = 1; i <= 40; ++i)
        argv.push_back(std::to_string(i));
    std::string out;
    ASSERT_EQ(run_command(out, 64, argv), 0);
    // sh, then 30 arguments: "-c", the line, "zero" ($0) and 27 positional ones.
    EXPECT_EQ(out, "27");
}

TEST(RunCommand, AHungProgramIsKilledAtItsTimeLimitWithWhatItStarted)
{
    const auto start = std::chrono::steady_clock::now();
    std::string out;
    // The 300 ms limit ends the call even though a background sleep still holds the pipe, and what
    // was printed first stays in out.
    EXPECT_EQ(run_command(out, 64, sh("echo started; sleep 30 & sleep 30"),
                          std::chrono::milliseconds(300)),
              -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(out, "started");
}

TEST(RunCommand, ABackgroundChildHoldingThePipeDoesNotHoldTheCaller)
{
    const auto start = std::chrono::steady_clock::now();
    std::string out;
    // No limit is given, yet the call returns status 0 well before the background sleep would end.
    EXPECT_EQ(run_command(out, 64, sh("echo done; sleep 5 &")), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(out, "done");
}

TEST(RunCommand, ChildrenInheritNoDescriptorButTheStandardThree)
{
    const int leaked = ::open("/dev/null", O_RDONLY); // deliberately without close-on-exec
    ASSERT_GE(leaked, 3);
    std::string out;
    ASSERT_EQ(run_command(out, 256, sh("ls /proc/self/fd")), 0);
    ::close(leaked);
    // 0, 1, 2 and the descriptor ls opens to read the directory.
    EXPECT_EQ(out.find(std::to_string(leaked) + "\n"), std::string::npos) << out;
    // Counting starts at 1 because the trailing newline is trimmed, so four entries mean only 0,
    // 1, 2 and the descriptor of ls.
    std::size_t lines = 1;
    for (char ch : out)
        lines += ch == '\n';
    EXPECT_EQ(lines, 4u) << out;
}

TEST(RunCommand, OutputPastTheBufferEndsReading)
{
    std::string out;
    // `yes` never ends by itself: it ends on the closed pipe.
    EXPECT_EQ(run_command(out, 1024, {"yes"}, std::chrono::seconds(10)), -1);
    EXPECT_EQ(out.size(), 1023u);
}
