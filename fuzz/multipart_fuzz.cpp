// Upload parsing: the boundary of a multipart Content-Type and the first file part of the body.
//
// Input: the Content-Type header value, a separator, the request body.
#include "support.h"

#include "maintenance/multipart.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    const std::string_view content_type = input.part();
    const std::string_view body = input.rest();

    const std::optional<std::string> boundary = maintenance::multipart_boundary(content_type);
    if (boundary)
        FUZZ_CHECK(!boundary->empty());

    const std::optional<std::string_view> upload = maintenance::uploaded_file(content_type, body);
    FUZZ_CHECK(!upload || boundary);
    if (!boundary)
        return 0;

    const auto part = maintenance::first_file_part(body, *boundary);
    FUZZ_CHECK(part.has_value() == upload.has_value());
    if (!part)
        return 0;
    FUZZ_CHECK(!part->filename.empty());
    FUZZ_CHECK(upload->data() == part->content.data() && upload->size() == part->content.size());

    // The content is bytes of the body, after the blank line that ends the part's headers and
    // right before the delimiter line that closes the part.
    FUZZ_CHECK(fuzz::lies_within(part->content, body));
    const std::size_t begin = static_cast<std::size_t>(part->content.data() - body.data());
    const std::size_t end = begin + part->content.size();
    FUZZ_CHECK(begin >= 4 && body.substr(begin - 4, 4) == "\r\n\r\n");
    FUZZ_CHECK(body.substr(end).starts_with("\r\n--" + *boundary));

    // A part cut off before its closing delimiter is never taken.
    FUZZ_CHECK(!maintenance::first_file_part(body.substr(0, end), *boundary));
    return 0;
}
