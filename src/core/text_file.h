// Reading small device files.
#pragma once

#include <optional>
#include <string>

namespace core {

// At most size-1 bytes of the file, read in one read; nothing when it cannot be opened.
std::optional<std::string> read_text_file(const std::string& path, std::size_t size);

} // namespace core
