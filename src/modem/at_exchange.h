// The rules of one AT exchange, apart from the bus: which commands are accepted, how a failed
// call is told apart (busy modem, lost connection, anything else), the two attempts, and the
// trimming of the answer. The channel (at_channel.cpp) supplies the calls.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace modem {

// The command after its leading blanks and tabs, when it starts with "AT" in any case.
std::optional<std::string_view> at_command_rest(std::string_view command);

// The answer without white space (space, tab, LF, CR, FF, VT) at either end.
std::string trim_at_reply(std::string_view reply);

struct AtAttempt {
    enum class Outcome {
        reply,           // the modem answered; text holds the answer
        no_string,       // a reply without a string
        no_error_record, // the call failed and said nothing
        connection_lost, // the bus connection went away
        busy,            // a previous command still runs in the modem
        failed,          // any other failure; text holds its message
    };
    Outcome outcome = Outcome::failed;
    std::string text;
};

// How a failed call is told apart: a lost connection first, then a busy modem.
AtAttempt::Outcome classify_at_failure(std::string_view message, bool connection_closed);

struct AtExchangeSteps {
    std::function<AtAttempt(std::string_view command)> send;
    std::function<bool()> reopen; // close and open the channel; false when that failed
    std::function<void()> pause;  // the wait after a busy answer
};

// Two attempts at most. 0 and the trimmed answer in reply; -1 and the reason in error.
int run_at_exchange(std::string_view command, const AtExchangeSteps& steps, std::string& reply,
                    std::string& error);

} // namespace modem
