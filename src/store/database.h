// The database: every statement and query is one run of the sqlite3 program, the SQL handed over
// as one argument (no shell, no scratch file). One lock keeps runs one at a time.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace store {

inline constexpr std::size_t db_path_size = 256;
inline constexpr std::string_view default_db_path = "6677.db";

// Relative paths resolve against the working directory.
void set_db_path(std::string_view path);
std::string db_path();

// Held around every run of sqlite3.
std::mutex& db_mutex();

// Runs a statement (it may hold several); 0 when sqlite3 succeeded. The caller holds db_mutex.
int db_exec(std::string_view sql);

// Runs a query under db_mutex; its output (at most size-1 bytes) in out. 0 or -1.
int db_query(std::string_view sql, std::string& out, std::size_t size);

// Adds the column older databases lack (failure expected and ignored), then creates the tables.
int db_create_schema();

// --- key/value settings (table config) ---
int config_get(std::string_view key, std::string& value, std::size_t size);
int config_set(std::string_view key, std::string_view value);
std::int32_t config_get_int(std::string_view key, std::int32_t fallback);
int config_set_int(std::string_view key, std::int32_t value);
std::int64_t config_get_int64(std::string_view key, std::int64_t fallback);
int config_set_int64(std::string_view key, std::int64_t value);

} // namespace store
