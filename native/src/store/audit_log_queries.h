// The two reads of the audit log behind the audit commands: one entry in full, and the
// search over the entries with its seven filters (newest first, at most 300 rows).
// Both open their own connection, write nothing and close it before they return.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "base/argument_records.h"
#include "base/data_folder_source.h"
#include "base/reply_records.h"
#include "store/errors.h"

namespace tv {

// The entry with `id`: NotFound when there is none (0 and negative ids find none), its
// optional texts as "" when NULL, Database when the store cannot be opened or read.
std::expected<AuditLogDetail, AuditError> db_get_audit_log(const DataFolderSource& data, std::int64_t id);

// The entries that match every given filter, ordered by occurred_at and then id, both
// descending, at most 300 of them (a search that matches more gives the newest). The store is opened before any filter
// is looked at, so a database failure wins over a wrong filter. Dates, entity type,
// action and keyword are trimmed and count as absent when empty; ids count only when
// greater than 0. The dates are checked in the order start, end, their order, each with
// its own Invalid message. The keyword is matched with LIKE (ASCII letters in either
// case) in the summary, the actor's name and the user's name; a "%" or "_" in it acts as
// the LIKE wildcard.
std::expected<std::vector<AuditLogSummary>, AuditError> db_list_audit_logs(const DataFolderSource& data,
                                                                          const AuditLogFilters& filters);

// The audit-log list with its seven filters bound as ?1..?7, NULL when absent; exported
// so that the benchmark's bare-SQL floor runs exactly what the store runs.
extern const std::string_view kListAuditLogsSql;

}  // namespace tv
