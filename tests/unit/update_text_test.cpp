/*
 * Unit tests for the update-manifest reader, version comparison, the JSON reply bodies of the
 * update routes, and multipart/form-data upload parsing. Most tests are tables of cases looped
 * over, with each case's name streamed into the failure message so one bad row is easy to find.
 * The helpers in the anonymous namespace build manifests and browser-style form bodies. The
 * multipart tests follow the upload path: multipart_boundary reads the Content-Type,
 * first_file_part picks the file out of the body, and uploaded_file chains the two.
 */
#include "maintenance/multipart.h"
#include "maintenance/update_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

using namespace maintenance;

namespace {

// Collapses a manifest read to its version or nullopt, so the version-rule table can compare one
// optional per case.
std::optional<std::string> version_of(const std::string& manifest)
{
    const std::optional<UpdateInfo> info = read_update_manifest(manifest);
    return info ? std::optional(info->version) : std::nullopt;
}

// Reports whether a reply body is well-formed JSON.
bool valid_json(const std::string& body)
{
    // With a null callback and exceptions turned off, nlohmann::json::parse returns a discarded
    // value on bad input instead of throwing, so a malformed body fails an assertion rather than
    // aborting the test.
    return !nlohmann::json::parse(body, nullptr, false).is_discarded();
}

// The same boundary builds the test bodies and is passed to the parser, so a body matches only
// when both agree.
constexpr std::string_view boundary = "----WebKitFormBoundary7MA4YWxkTrZu0gW";

// A browser's form body: each part as {headers, content}, CRLF line ends, closing delimiter.
std::string form_body(std::initializer_list<std::pair<std::string, std::string>> parts)
{
    std::string body;
    // One part {"H","C"} becomes "--B\r\nH\r\n\r\nC\r\n", where B is the boundary; the CRLF after
    // the content belongs to the next delimiter, not to the data.
    for (const auto& [headers, content] : parts)
        body += "--" + std::string(boundary) + "\r\n" + headers + "\r\n\r\n" + content + "\r\n";
    return body + "--" + std::string(boundary) + "--\r\n";
}

// The explicit length of 19 is needed because the literal holds NUL bytes, and the C-string
// constructor would stop at the first one. The bytes also contain a blank CRLF line, a "--" and a
// 0xff byte, so the parser must not take them as a header end or a delimiter.
const std::string zip_bytes = std::string("PK\x03\x04\x14\0\0\0\r\n\r\n--\xff\0end", 19);

} // namespace

TEST(ManifestRead, ReadsTheFieldsWithAJsonParser)
{
    const std::optional<UpdateInfo> info = read_update_manifest(
        R"({"changelog":"修复\n\"引号\" \u4e2d","required":true,"size":1048576,)"
        R"("url":"https://example.com/update-1.2.0.zip","version":"1.2.0"})");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->version, "1.2.0");
    EXPECT_EQ(info->url, "https://example.com/update-1.2.0.zip");
    EXPECT_EQ(info->changelog, "修复\n\"引号\" 中");
    EXPECT_EQ(info->size, 1048576);
    EXPECT_TRUE(info->required);
}

// A version is accepted only as a non-empty JSON string of at most 31 bytes, stored as a top-level
// member of an object. Any other shape, a truncated or non-JSON text, invalid UTF-8, or a
// 100000-level nesting must give no manifest at all.
TEST(ManifestRead, FieldRulesAndFailures)
{
    struct Case {
        const char* name;
        std::string manifest;
        std::optional<std::string> version;
    } cases[] = {
        {"plain", R"({"version":"1.2.0"})", "1.2.0"},
        {"31 bytes", R"({"version":")" + std::string(31, '9') + "\"}", std::string(31, '9')},
        {"32 bytes is missing", R"({"version":")" + std::string(32, '9') + "\"}", std::nullopt},
        {"35 bytes is missing", R"({"version":")" + std::string(35, '1') + "\"}", std::nullopt},
        {"empty", R"({"version":""})", std::nullopt},
        {"not a string", R"({"version":1.2})", std::nullopt},
        {"missing", R"({"url":"https://x/version"})", std::nullopt},
        {"the key inside another value is not the key", R"({"note":"\"version\":\"9.9\""})",
         std::nullopt},
        {"nested version does not count", R"({"release":{"version":"2.0"}})", std::nullopt},
        {"not an object", R"(["1.2.0"])", std::nullopt},
        {"not JSON", "<html>404 Not Found</html>", std::nullopt},
        {"cut off", R"({"version":"1.2.0","changelog":"long)", std::nullopt},
        {"empty text", "", std::nullopt},
        {"invalid UTF-8", "{\"version\":\"1.\xff\"}", std::nullopt},
        {"deeply nested", "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}",
         std::nullopt},
        {"escape decoded", R"({"version":"1.\u0032"})", "1.2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(version_of(c.manifest), c.version) << c.name;
}

TEST(ManifestRead, OptionalFields)
{
    // Each case adds members after a valid version, so the manifest always reads.
    struct Case {
        const char* name;
        std::string members;
        std::string url, changelog;
        std::int64_t size;
        bool required;
    } cases[] = {
        {"nothing else", "", "", "", 0, false},
        {"required false, true in a later changelog", R"("required":false,"changelog":"true")", "",
         "true", 0, false},
        {"required as a string", R"("required":"true")", "", "", 0, false},
        {"required as a number", R"("required":1)", "", "", 0, false},
        {"url of 511 bytes", R"("url":")" + std::string(511, 'u') + "\"", std::string(511, 'u'),
         "", 0, false},
        {"url of 512 bytes is left empty", R"("url":")" + std::string(512, 'u') + "\"", "", "", 0,
         false},
        {"changelog of 1024 bytes is left empty",
         R"("changelog":")" + std::string(1024, 'c') + "\"", "", "", 0, false},
        {"changelog counted in bytes after decoding",
         R"("changelog":")" + std::string(1023, 'c') + "\"", "", std::string(1023, 'c'), 0, false},
        {"quoted size", R"("size":"100")", "", "", 0, false},
        {"negative size", R"("size":-1)", "", "", 0, false},
        {"fractional size", R"("size":2.9)", "", "", 2, false},
        {"huge size", R"("size":1e30)", "", "", std::numeric_limits<std::int64_t>::max(), false},
        {"unsigned beyond int64", R"("size":18446744073709551615)", "", "",
         std::numeric_limits<std::int64_t>::max(), false},
    };
    for (const Case& c : cases) {
        // For the fractional-size case this builds {"version":"1.0","size":2.9}.
        const std::string manifest =
            R"({"version":"1.0")" + (c.members.empty() ? "" : "," + c.members) + "}";
        const std::optional<UpdateInfo> info = read_update_manifest(manifest);
        // A wrong type or an over-long text in an optional field falls back to its default (empty,
        // 0 or false) and never rejects the manifest. The url limit sits between 511 and 512 bytes
        // and the changelog limit between 1023 and 1024 bytes. A fractional size is truncated (2.9
        // gives 2), sizes beyond int64 clamp to its maximum, and negative or quoted sizes give 0.
        ASSERT_TRUE(info) << c.name;
        EXPECT_EQ(info->url, c.url) << c.name;
        EXPECT_EQ(info->changelog, c.changelog) << c.name;
        EXPECT_EQ(info->size, c.size) << c.name;
        EXPECT_EQ(info->required, c.required) << c.name;
    }
}

TEST(VersionCompare, ByNumericComponents)
{
    struct Case {
        std::string a, b;
        int order;
    } cases[] = {
        {"1.10.0", "1.9.0", 1},
        {"1.9.0", "1.10.0", -1},
        {"1.1.0", "1.1.0", 0},
        {"1.1", "1.1.0", 0},
        {"1.1.0.0", "1.1", 0},
        {"1.1.1", "1.1", 1},
        {"2", "1.99.99", 1},
        {"01.002", "1.2", 0},
        {"1.1.0a", "1.1.0", 1},
        {"1.1.0b", "1.1.0a", 1},
        {"1.1a", "1.1.0", 1},
        {"1.2.0-rc1", "1.2.0", 1},
        {"1.2.0-rc1", "1.10.0", -1},
        {"v2.0.0", "1.1.0", -1}, // no leading number counts as 0
        {"x", "0", 1},
        {"", "0.0", 0},
        {"", "1", -1},
        {"1..2", "1.0.2", 0},
        {"99999999999999999999999.0", "99999999999999999999998.9", 1}, // no overflow
        {"1.18446744073709551617", "1.18446744073709551616", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compare_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;
        // Checking every pair in both directions also proves the order is antisymmetric.
        EXPECT_EQ(compare_versions(c.b, c.a), -c.order) << c.b << " vs " << c.a;
    }
    // The two-argument form takes the current version explicitly. The one-argument calls show that
    // the built-in current version is above 1.0.9, below 1.1.1, and not below 1.1.0.
    EXPECT_TRUE(has_update("1.10.0", "1.9.0"));
    EXPECT_FALSE(has_update("1.1.0"));
    EXPECT_FALSE(has_update("1.0.9"));
    EXPECT_TRUE(has_update("1.1.1"));
}

TEST(UpdateBodies, RouteBodies)
{
    // The route bodies are compared byte for byte, including member order and the fixed message
    // text.
    EXPECT_EQ(update_version_body(), R"({"version":"1.1.0"})");
    EXPECT_EQ(upload_success_body(1048576),
              R"({"status":"success","message":"上传成功","size":1048576})");
    EXPECT_EQ(install_failed_body(install_script_missing_text),
              R"({"error":"安装失败","output":"安装脚本不存在"})");
    EXPECT_EQ(install_success_body("ok\n\"done\""),
              R"({"status":"success","message":"安装成功，正在重启...","output":"ok\n\"done\""})");

    // Output beyond the escape buffer is cut, never inside a character or an escape.
    const std::string loud = std::string(1021, 'x') + "中\"" + std::string(2000, 'y');
    const std::string body = install_success_body(loud);
    ASSERT_TRUE(valid_json(body)) << body;
    EXPECT_EQ(nlohmann::json::parse(body)["output"], std::string(1021, 'x'));
    // Each quote escapes to two bytes, so 5000 of them overflow the buffer, and the cut must still
    // leave valid JSON.
    EXPECT_TRUE(valid_json(install_failed_body(std::string(5000, '"'))));
}

TEST(UpdateBodies, CheckBodyEscapesEveryText)
{
    UpdateInfo info;
    info.version = "1.10.0";
    info.url = "https://example.com/a.zip";
    info.changelog = "line1\nline2 \\n";
    info.size = 42;
    info.required = false;
    // current_version comes from the built-in version, and has_update is true because 1.10.0
    // compares above it numerically.
    EXPECT_EQ(update_check_body(info),
              R"({"current_version":"1.1.0","latest_version":"1.10.0","has_update":true,)"
              R"("url":"https://example.com/a.zip","changelog":"line1\nline2 \\n","size":42,)"
              R"("required":false})");

    // Quotes, backslashes and a newline in every text field must not break the JSON. "1.0\"}"
    // compares below the current version, so has_update turns false.
    info.version = "1.0\"}";
    info.url = "https://x/\"a\\b\n";
    info.changelog = std::string(1023, '"');
    info.required = true;
    const std::string body = update_check_body(info);
    const auto parsed = nlohmann::json::parse(body, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << body;
    EXPECT_EQ(parsed["latest_version"], info.version);
    EXPECT_EQ(parsed["url"], info.url);
    // All 1023 quotes must come back, so the changelog is not cut even though escaping doubles it
    // to 2046 bytes.
    EXPECT_EQ(parsed["changelog"], info.changelog);
    EXPECT_EQ(parsed["has_update"], false);
    EXPECT_EQ(parsed["required"], true);
}

// The media type and the parameter name match in any letter case. A quoted value may hold spaces
// and semicolons, and blanks before a ';' are dropped. Only a parameter named exactly "boundary"
// counts, and "boundary=" inside another parameter's quoted value does not. An empty value, an
// unterminated quote, or a type other than multipart/form-data gives nullopt.
TEST(MultipartBoundary, FromTheContentType)
{
    struct Case {
        std::string content_type;
        std::optional<std::string> boundary;
    } cases[] = {
        {"multipart/form-data; boundary=" + std::string(boundary), std::string(boundary)},
        {"Multipart/Form-Data;BOUNDARY=abc", "abc"},
        {"multipart/form-data; charset=utf-8; boundary=\"a b;c\"", "a b;c"},
        {"multipart/form-data; boundary=abc ; x=y", "abc"},
        {"multipart/form-data; name=\"boundary=no\"; boundary=yes", "yes"},
        {"multipart/form-data", std::nullopt},
        {"multipart/form-data; boundary=", std::nullopt},
        {"multipart/form-data; boundary=\"\"", std::nullopt},
        {"multipart/form-data; boundary=\"open", std::nullopt},
        {"multipart/form-data; xboundary=abc", std::nullopt},
        {"application/zip; boundary=abc", std::nullopt},
        {"application/json", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(multipart_boundary(c.content_type), c.boundary) << c.content_type;
}

// The chosen part is the first one whose Content-Disposition has a non-empty filename parameter
// outside any quoted value. Its content runs from the blank line after its headers to the CRLF
// before the next real delimiter. A real delimiter starts a line and is followed by CRLF, optional
// blanks then CRLF, or "--". That is why boundary text inside the data, a preamble, and data
// ending in CRLF are all handled as the cases show.
TEST(MultipartUpload, TakesTheFirstPartWithAFileName)
{
    const std::string disposition = "Content-Disposition: form-data; name=";
    struct Case {
        const char* name;
        std::string body;
        std::optional<std::string> content;
    } cases[] = {
        {"a browser upload",
         form_body({{disposition + "\"file\"; filename=\"update.zip\"\r\n"
                     "Content-Type: application/zip",
                     zip_bytes}}),
         zip_bytes},
        {"a text field first",
         form_body({{disposition + "\"note\"", "hello"},
                    {disposition + "\"pkg\"; filename=\"u.zip\"", "ZIPDATA"}}),
         "ZIPDATA"},
        {"first of two files", form_body({{disposition + "\"a\"; filename=\"1\"", "one"},
                                          {disposition + "\"b\"; filename=\"2\"", "two"}}),
         "one"},
        {"empty file name (no file chosen) is skipped",
         form_body({{disposition + "\"a\"; filename=\"\"", ""},
                    {disposition + "\"b\"; filename=\"b.zip\"", "B"}}),
         "B"},
        {"an empty file", form_body({{disposition + "\"a\"; filename=\"e.zip\"", ""}}), ""},
        {"header names in any case, unquoted file name",
         form_body({{"content-disposition: form-data; NAME=f; FILENAME=u.zip", "Z"}}), "Z"},
        {"filename inside a quoted name is no file name",
         form_body({{disposition + "\"x; filename=evil\"", "no"}}), std::nullopt},
        {"only text fields", form_body({{disposition + "\"a\"", "1"}, {disposition + "\"b\"", "2"}}),
         std::nullopt},
        {"boundary text inside the data is not a delimiter",
         form_body({{disposition + "\"f\"; filename=\"u.zip\"",
                     "a--" + std::string(boundary) + "b\r\n--" + std::string(boundary) + "X\r\nend"}}),
         "a--" + std::string(boundary) + "b\r\n--" + std::string(boundary) + "X\r\nend"},
        {"preamble before the first delimiter",
         "preamble text\r\n" + form_body({{disposition + "\"f\"; filename=\"u\"", "P"}}), "P"},
        {"blanks after a delimiter",
         "--" + std::string(boundary) + "  \r\n" + disposition + "\"f\"; filename=\"u\"\r\n\r\nQ\r\n--" +
             std::string(boundary) + "--",
         "Q"},
        {"data that ends in CRLF keeps it",
         form_body({{disposition + "\"f\"; filename=\"u\"", "line\r\n"}}), "line\r\n"},
    };
    for (const Case& c : cases) {
        const std::optional<MultipartPart> part = first_file_part(c.body, boundary);
        ASSERT_EQ(part.has_value(), c.content.has_value()) << c.name;
        if (part) {
            EXPECT_EQ(part->content, *c.content) << c.name;
        }
    }
    const std::optional<MultipartPart> named = first_file_part(
        form_body({{disposition + "\"pkg\"; filename=\"C:\\\\dir\\\\u \\\"1\\\".zip\"", "x"}}),
        boundary);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->name, "pkg");
    EXPECT_EQ(named->filename, "C:\\dir\\u \"1\".zip");
}

TEST(MultipartUpload, HostileBodiesFindNoFile)
{
    const std::string b(boundary);
    const std::string file_headers = "Content-Disposition: form-data; name=\"f\"; filename=\"u.zip\"";
    const std::string whole = form_body({{file_headers, "DATA"}});
    struct Case {
        const char* name;
        std::string body;
    } cases[] = {
        {"empty", ""},
        {"not multipart", R"({"url":"x"})"},
        {"only the closing delimiter", "--" + b + "--\r\n"},
        {"cut before the closing delimiter", whole.substr(0, whole.find("DATA") + 2)},
        {"cut inside the headers", whole.substr(0, whole.find("filename") + 5)},
        {"cut inside the closing delimiter", whole.substr(0, whole.size() - b.size() - 3)},
        {"no blank line after the headers", "--" + b + "\r\n" + file_headers + "\r\n--" + b + "--"},
        {"delimiter without CRLF", "--" + b + file_headers + "\r\n\r\nX\r\n--" + b + "--"},
        {"boundary only as a prefix", "--" + b + "X\r\n" + file_headers + "\r\n\r\nX\r\n--" + b + "X--"},
        {"delimiters with nothing between", "--" + b + "\r\n--" + b + "\r\n--" + b + "--"},
        {"bare LF line ends", "--" + b + "\n" + file_headers + "\n\nX\n--" + b + "--\n"},
        {"repeated delimiter text", std::string(20000, '-') + b},
        {"garbage", std::string("\r\n\r\n--\0\xff--\r\n", 12)},
        {"unterminated quoted file name",
         "--" + b + "\r\nContent-Disposition: form-data; filename=\"u.zip\r\n\r\nX\r\n--" + b + "--"},
    };
    // Any truncation, missing blank line, bare LF, run-on or prefix-only delimiter, or
    // unterminated quote must yield no file rather than a partial one.
    for (const Case& c : cases)
        EXPECT_FALSE(first_file_part(c.body, boundary)) << c.name;
    // An empty boundary, or one that never appears in the body, must also find nothing.
    EXPECT_FALSE(first_file_part(whole, ""));
    EXPECT_FALSE(first_file_part(whole, "other"));
}

TEST(MultipartUpload, FromTheRequestHeaders)
{
    const std::string body = form_body({{"Content-Disposition: form-data; name=\"f\"; filename=\"u\"",
                                         zip_bytes}});
    const std::string content_type = "multipart/form-data; boundary=" + std::string(boundary);
    // The result is a string_view into the body's bytes, compared here against the binary data,
    // NUL bytes included.
    EXPECT_EQ(uploaded_file(content_type, body), std::optional<std::string_view>(zip_bytes));
    EXPECT_FALSE(uploaded_file("multipart/form-data; boundary=wrong", body));
    EXPECT_FALSE(uploaded_file("application/octet-stream", body));
    EXPECT_FALSE(uploaded_file("", body));

    // A 3 MiB upload made of delimiter look-alikes is walked without harm.
    std::string big;
    // Each chunk is CRLF, "--", the boundary and an X. This looks like a delimiter but fails the
    // rule on what may follow one, so all of it must come back as data, byte for byte.
    while (big.size() < 3 * 1024 * 1024)
        big += "\r\n--" + std::string(boundary) + "X";
    const std::string large = form_body({{"Content-Disposition: form-data; name=\"f\"; filename=\"u\"",
                                          big}});
    const std::optional<std::string_view> file = uploaded_file(content_type, large);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), big.size());
}
