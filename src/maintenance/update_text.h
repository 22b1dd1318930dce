// The software update's texts: the release manifest, the version order, and the bodies of
// /api/update/version, /upload, /download, /extract, /install and /check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace maintenance {

// The version of the running software.
inline constexpr std::string_view software_version = "1.1.0";

// Manifest texts longer than these are not taken (the field stays empty).
inline constexpr std::size_t max_manifest_version_bytes = 31;
inline constexpr std::size_t max_manifest_url_bytes = 511;
inline constexpr std::size_t max_manifest_changelog_bytes = 1023;

// The "url" of a download request is read at most this many bytes long.
inline constexpr std::size_t max_download_url_bytes = 511;
// The install output is escaped into a buffer of this size (terminator included).
inline constexpr std::size_t install_output_escape_size = 1024;

struct UpdateInfo {
    std::string version;
    std::string url;
    std::string changelog;
    std::int64_t size = 0;
    bool required = false;
};

// The manifest, a JSON object: "version", "url" and "changelog" as decoded strings (empty when
// missing, not a string or over their caps), "size" as a whole number (0 when missing, not a
// number or negative; fractions dropped, held at the 64-bit limit), "required" true only for the
// JSON value true. nullopt when the text is not a JSON object or the version is empty.
std::optional<UpdateInfo> read_update_manifest(std::string_view text);

// Orders two versions by their dot-separated components, a missing component counting as "0":
// each component by its leading decimal number (none counts as 0, any length), then by the rest
// byte by byte (nothing lowest). So 1.10.0 > 1.9.0, 1.1 == 1.1.0, 1.1.0a > 1.1.0. <0, 0 or >0.
int compare_versions(std::string_view a, std::string_view b);

// True when `latest` is a newer version than `current` by compare_versions.
bool has_update(std::string_view latest, std::string_view current = software_version);

// {"version":"1.1.0"}
std::string update_version_body();

inline constexpr std::string_view upload_no_file_body = R"({"error":"未找到上传文件"})";
inline constexpr std::string_view upload_create_failed_body = R"({"error":"无法创建文件"})";
// {"status":"success","message":"上传成功","size":<bytes>}
std::string upload_success_body(std::size_t size);

inline constexpr std::string_view download_no_url_body = R"({"error":"URL参数不能为空"})";
inline constexpr std::string_view download_failed_body = R"({"error":"下载失败"})";
inline constexpr std::string_view download_success_body =
    R"({"status":"success","message":"下载成功"})";

inline constexpr std::string_view extract_failed_body = R"({"error":"解压失败"})";
inline constexpr std::string_view extract_success_body =
    R"({"status":"success","message":"解压成功"})";

// The install script's output (or the error text) is put in "output", escaped for JSON and cut
// to what install_output_escape_size holds.
inline constexpr std::string_view install_script_missing_text = "安装脚本不存在";
// {"error":"安装失败","output":"<output>"}
std::string install_failed_body(std::string_view output);
// {"status":"success","message":"安装成功，正在重启...","output":"<output>"}
std::string install_success_body(std::string_view output);

inline constexpr std::string_view check_failed_body = R"({"error":"检查版本失败"})";
// {"current_version":...,"latest_version":...,"has_update":...,"url":...,"changelog":...,
// "size":...,"required":...} with every text escaped for JSON.
std::string update_check_body(const UpdateInfo& info);

} // namespace maintenance
