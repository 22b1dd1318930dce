// The web UI: files under ./dist, with the single-page fall-back to ./dist/index.html.
#pragma once

#include "http/request.h"

#include <optional>
#include <string>
#include <string_view>

namespace http {

// Paths without a dot get ./dist/index.html; others the file they name under ./dist, or 404.
Reply serve_web_ui(const Request& request);

// The file under `root` that a request path names, or nothing when the path is malformed or
// leaves the root (a ".." segment, an encoded one, a symbolic link pointing outside). The path is
// percent-decoded first; a directory stands for its index.html.
std::optional<std::string> resolve_static_path(std::string_view root, std::string_view path);

// Content-Type for a file name, by its extension.
std::string_view mime_type(std::string_view file_name);

} // namespace http
