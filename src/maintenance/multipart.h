// Reading an upload out of a multipart/form-data request body: the boundary from the
// Content-Type header, and the first part that carries a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace maintenance {

struct MultipartPart {
    std::string name;             // the form field's name, as sent
    std::string filename;         // the file name, as sent; empty for a plain field
    std::string_view content;     // the part's bytes; a view into the request body
};

// The boundary parameter of a multipart Content-Type ("multipart/...; boundary=X", the value
// quoted or not, names in any case). nullopt for another media type or a missing or empty
// boundary.
std::optional<std::string> multipart_boundary(std::string_view content_type);

// The first complete part whose Content-Disposition names a non-empty file name. A part counts
// only between a delimiter line ("--boundary" then blanks and CRLF) and the next one ("CRLF
// --boundary"), so the boundary text inside data is no delimiter unless it opens such a line,
// and a part cut off before its closing delimiter is never taken. nullopt when there is none.
std::optional<MultipartPart> first_file_part(std::string_view body, std::string_view boundary);

// The content of the first file part of a request, from its Content-Type header and body.
std::optional<std::string_view> uploaded_file(std::string_view content_type,
                                              std::string_view body);

} // namespace maintenance
