// The database schema: the five tables, created when missing, and the one column that older
// databases lack.
#pragma once

#include <string_view>

namespace store {

// Adds sms_fix_enabled to an sms_config made before it existed. It fails on a new database (no
// table yet) and on a current one (column present); both failures are expected and ignored.
inline constexpr std::string_view schema_migration_sql =
    "ALTER TABLE sms_config ADD COLUMN sms_fix_enabled INTEGER DEFAULT 0;";

// The five CREATE TABLE IF NOT EXISTS statements, run as one text.
inline constexpr std::string_view schema_sql =
    "CREATE TABLE IF NOT EXISTS sms (id INTEGER PRIMARY KEY AUTOINCREMENT, sender TEXT NOT NULL, "
    "content TEXT NOT NULL, timestamp INTEGER NOT NULL, is_read INTEGER DEFAULT 0); "
    "CREATE TABLE IF NOT EXISTS sent_sms (id INTEGER PRIMARY KEY AUTOINCREMENT, recipient TEXT NOT "
    "NULL, content TEXT NOT NULL, timestamp INTEGER NOT NULL, status TEXT DEFAULT 'sent'); "
    "CREATE TABLE IF NOT EXISTS webhook_config (id INTEGER PRIMARY KEY, enabled INTEGER DEFAULT 0, "
    "platform TEXT, url TEXT, body TEXT, headers TEXT); "
    "CREATE TABLE IF NOT EXISTS sms_config (id INTEGER PRIMARY KEY, max_count INTEGER DEFAULT 50, "
    "max_sent_count INTEGER DEFAULT 10, sms_fix_enabled INTEGER DEFAULT 0); "
    "CREATE TABLE IF NOT EXISTS config (key TEXT PRIMARY KEY, value TEXT);";

} // namespace store
