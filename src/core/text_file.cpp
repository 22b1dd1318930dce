/*
 * Reads a small file, such as a device file, in a single read call; the open is non-blocking, so a
 * file with no data ready does not stall the caller.
 */
#include "core/text_file.h"

#include "core/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace core {

std::optional<std::string> read_text_file(const std::string& path, std::size_t size)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd)
        return std::nullopt;
    std::string text(size > 0 ? size - 1 : 0, '\0');
    ssize_t n;
    do {
        n = ::read(fd.get(), text.data(), text.size());
    } while (n < 0 && errno == EINTR);
    // When the read fails for any reason other than an interruption, n is negative and the result
    // is an empty text rather than nothing.
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return text;
}

} // namespace core
