// The SMS settings: the two message limits and the web-hook settings, each mirrored in memory
// and changed in memory only after its write succeeded; and the stored receive-fix flag.
#pragma once

#include "store/records.h"
#include "store/settings_sql.h"

namespace store {

// The limits in force (50 and 10 until loaded).
int max_count();
int max_sent_count();
// Reads the stored limits; a stored value above 0 replaces the one in memory.
void load_sms_limits();
// 0, or -1 when out of range (10..150, 1..50) or the write failed; the stored flag is kept.
int set_max_count(int n);
int set_max_sent_count(int n);

// The stored flag; 0 when absent or unreadable.
int read_receive_fix_flag();
// Writes the flag with the limits held in memory.
int write_receive_fix_flag(int flag);

// The web-hook settings in force.
const WebhookSettings& webhook_settings();
// The stored settings; disabled with platform "pushplus" when nothing is stored.
WebhookSettings load_webhook_settings();
// Makes the settings the ones in force once they are stored. 0 or -1.
int save_webhook_settings(const WebhookSettings& settings);
// At start: the loaded settings become the ones in force.
void use_webhook_settings(const WebhookSettings& settings);

} // namespace store
