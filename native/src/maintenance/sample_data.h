// Installing the sample data set of sample_data_set.h into the record store, once per
// database file, and reporting whether it is installed and how many sample rows are in
// use. The installation is one write transaction: the three users, the staff members
// whose codes are still free, the ten records, the bookkeeping row in sample_data_runs
// and the audit entry "sample_data.install" are all written, or nothing is. The
// bookkeeping row, and nothing else, makes the set count as installed; nothing removes it.
#pragma once

#include <expected>
#include <string_view>

#include "base/data_folder_source.h"
#include "base/reply_records.h"
#include "store/errors.h"
#include "store/sqlite.h"

namespace tv {

// The status on the caller's connection (inside its transaction when it has one): the
// set code, whether the set is recorded as installed and when, and the numbers of sample
// users and sample records that are not archived, whichever way they came there.
// Failures are Database only.
std::expected<SampleDataStatus, RecordError> read_sample_data_status(Connection& db);

// Installs the set with `actor` as the author of the audit entry and `version` as its
// application version, and answers the status read after the commit. When the set is
// installed already, nothing is written and the current status is the answer. Any
// failure before the commit leaves nothing of the attempt behind (no user, staff
// member, record, counter change, bookkeeping row or audit entry). Invalid carries the
// message for the user: a user counter that cannot be drawn from, a sample staff code
// held only by an archived member, or a record refused by the support-record checks.
// Opens its own connection and closes it before it returns.
std::expected<SampleDataStatus, RecordError> install_sample_set(const DataFolderSource& data,
                                                                const CurrentOperator& actor,
                                                                std::string_view version);

}  // namespace tv
