/*
 * Holds the rules of one AT exchange that do not depend on the bus: the command check, trimming of
 * the reply, the classification of failures, and the loop of at most two attempts. The loop drives
 * the bus only through caller-supplied steps.
 */
#include "modem/at_exchange.h"

namespace modem {

std::optional<std::string_view> at_command_rest(std::string_view command)
{
    const std::size_t start = command.find_first_not_of(" \t");
    // Example: "  at+cgsn" gives "at+cgsn"; a command of only blanks becomes empty and is refused.
    const std::string_view rest = start == std::string_view::npos ? "" : command.substr(start);
    if (rest.size() < 2 || (rest[0] != 'A' && rest[0] != 'a') || (rest[1] != 'T' && rest[1] != 't'))
        return std::nullopt;
    return rest;
}

std::string trim_at_reply(std::string_view reply)
{
    constexpr std::string_view space = " \t\n\r\f\v";
    const std::size_t first = reply.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = reply.find_last_not_of(space);
    // Example: "\r\nOK\r\n" has first 2 and last 3, so substr(2, 2) gives "OK".
    return std::string(reply.substr(first, last - first + 1));
}

AtAttempt::Outcome classify_at_failure(std::string_view message, bool connection_closed)
{
    // A lost connection is tested first, so a message that names both cases leads to a reconnect,
    // not a pause.
    if (connection_closed || message.find("connection closed") != std::string_view::npos)
        return AtAttempt::Outcome::connection_lost;
    if (message.find("Operation already in progress") != std::string_view::npos)
        return AtAttempt::Outcome::busy;
    return AtAttempt::Outcome::failed;
}

int run_at_exchange(std::string_view command, const AtExchangeSteps& steps, std::string& reply,
                    std::string& error)
{
    using Outcome = AtAttempt::Outcome;
    Outcome last = Outcome::failed;
    // Only busy and connection_lost go round again; every other outcome returns in the same pass.
    // A second busy answer still pauses before the loop ends, and a second lost connection reopens
    // the channel once more before giving up.
    for (int attempt = 0; attempt < 2; ++attempt) {
        AtAttempt result = steps.send(command);
        last = result.outcome;
        switch (result.outcome) {
        case Outcome::reply:
            reply = trim_at_reply(result.text);
            return 0;
        case Outcome::no_string:
            error = "空响应";
            return -1;
        case Outcome::no_error_record:
            error = "调用 SendAtcmd 失败: unknown";
            return -1;
        case Outcome::failed:
            error = "调用 SendAtcmd 失败: " + result.text;
            return -1;
        case Outcome::connection_lost:
            if (!steps.reopen()) {
                error = "重新初始化 D-Bus 失败";
                return -1;
            }
            break;
        case Outcome::busy:
            steps.pause();
            break;
        }
    }
    // Both attempts met a busy modem or a lost connection: say which.
    error = last == Outcome::busy ? "modem busy" : "D-Bus connection lost";
    return -1;
}

} // namespace modem
