/*
 * Carries out the message operations by building SQL with message_sql, running it through the
 * database and, for lists, parsing the output with message_rows. Each statement run takes db_mutex
 * for that run only, while list queries rely on db_query taking the lock itself. Trims use the
 * limits held in memory by settings at the time of the call.
 */
#include "store/message_store.h"

#include "store/database.h"
#include "store/message_rows.h"
#include "store/message_sql.h"
#include "store/settings.h"

namespace store {
namespace {

int exec_locked(const std::string& sql)
{
    std::lock_guard guard(db_mutex());
    return db_exec(sql);
}

// The insert, then (under the lock taken anew) the trim; a failed insert trims nothing.
int insert_and_trim(const std::string& insert, const std::string& trim)
{
    if (exec_locked(insert) != 0)
        return -1;
    // The trim's result is ignored: once the row is in, the call reports 0 even if the trim
    // failed.
    exec_locked(trim);
    return 0;
}

std::string list_output(const std::string& query, int capacity)
{
    std::string output;
    // On a failed query any partial output is dropped, so the readers see no rows at all.
    if (db_query(query, output, list_capture_size(capacity)) != 0)
        output.clear();
    return output;
}

} // namespace

int store_received_sms(std::string_view sender, std::string_view content, std::int64_t timestamp)
{
    return insert_and_trim(insert_received_sql(sender, content, timestamp),
                           trim_received_sql(max_count()));
}

int store_sent_sms(std::string_view recipient, std::string_view content, std::int64_t timestamp)
{
    return insert_and_trim(insert_sent_sql(recipient, content, timestamp),
                           trim_sent_sql(max_sent_count()));
}

std::vector<ReceivedSms> list_received_sms(int capacity)
{
    if (capacity <= 0)
        return {};
    return read_received_rows(list_output(list_received_sql(capacity), capacity),
                              static_cast<std::size_t>(capacity));
}

std::vector<SentSms> list_sent_sms(int capacity)
{
    if (capacity <= 0)
        return {};
    return read_sent_rows(list_output(list_sent_sql(capacity), capacity),
                          static_cast<std::size_t>(capacity));
}

int delete_received_sms(int id) { return exec_locked(delete_received_sql(id)); }

int delete_sent_sms(int id) { return exec_locked(delete_sent_sql(id)); }

} // namespace store
