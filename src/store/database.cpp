#include "store/database.h"

#include "core/run_command.h"
#include "store/schema.h"
#include "store/settings_sql.h"
#include "store/sql_rows.h"

#include <chrono>

namespace store {
namespace {

// A run that takes longer than this has hung (a locked file, a stuck disk) and is ended.
constexpr std::chrono::seconds sqlite_time_limit{20};
constexpr std::size_t exec_output_size = 1024;
constexpr const char* busy_timeout = ".timeout 5000";
constexpr std::size_t config_output_size = 1024;

std::mutex path_lock;
std::string path{default_db_path};

int run_sqlite(std::string_view sql, std::string& out, std::size_t size)
{
    // "-init /dev/null": a ~/.sqliterc must not change what is run or how rows are printed.
    // ".timeout": another reader of the file (a backup, the owner's own sqlite3) makes a write
    // wait a moment instead of failing, so no arriving message is lost to a busy database.
    return core::run_command(out, size,
                             {"sqlite3", "-batch", "-init", "/dev/null", "-cmd", busy_timeout,
                              db_path(), std::string(sql)},
                             sqlite_time_limit);
}

} // namespace

void set_db_path(std::string_view new_path)
{
    std::lock_guard guard(path_lock);
    path = std::string(new_path.substr(0, db_path_size - 1));
}

std::string db_path()
{
    std::lock_guard guard(path_lock);
    return path;
}

std::mutex& db_mutex()
{
    static std::mutex lock;
    return lock;
}

int db_exec(std::string_view sql)
{
    std::string ignored;
    return run_sqlite(sql, ignored, exec_output_size);
}

int db_query(std::string_view sql, std::string& out, std::size_t size)
{
    std::lock_guard guard(db_mutex());
    return run_sqlite(sql, out, size);
}

int db_create_schema()
{
    db_exec(schema_migration_sql);
    return db_exec(schema_sql);
}

int config_get(std::string_view key, std::string& value, std::size_t size)
{
    if (size == 0 || key.empty())
        return -1;
    std::string output;
    if (db_query(config_get_sql(key), output, config_output_size) != 0)
        return -1;
    std::optional<std::string> stored = read_config_value(output);
    if (!stored)
        return -1;
    value = stored->substr(0, size - 1);
    return 0;
}

int config_set(std::string_view key, std::string_view value)
{
    if (key.empty())
        return -1;
    std::lock_guard guard(db_mutex());
    return db_exec(config_set_sql(key, value));
}

std::int32_t config_get_int(std::string_view key, std::int32_t fallback)
{
    std::string value;
    return config_get(key, value, 64) == 0 ? leading_int32(value) : fallback;
}

int config_set_int(std::string_view key, std::int32_t value)
{
    return config_set(key, std::to_string(value));
}

std::int64_t config_get_int64(std::string_view key, std::int64_t fallback)
{
    std::string value;
    return config_get(key, value, 64) == 0 ? leading_int64(value) : fallback;
}

int config_set_int64(std::string_view key, std::int64_t value)
{
    return config_set(key, std::to_string(value));
}

} // namespace store
