// The pieces that every path storing or comparing a support record goes through: the
// check of the input (which also trims it), the insertion of a new row on a caller's
// connection and transaction, and the duplicate key that lets two records with the same
// content be found whatever white space separates their words.
//
// Nothing here opens a connection or a transaction, and nothing writes an audit entry:
// the record operations and the sample data installation do that around these pieces.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "base/argument_records.h"
#include "store/errors.h"
#include "store/sqlite.h"

namespace tv {

// The input with its twelve texts (the six long texts, the date, the three codes and
// the two times) trimmed of White_Space; user id, staff id and expectedUpdatedAt are
// copied unchanged. Otherwise Invalid with the message of the first failing check, in
// this order: date, user, attendance, condition, mood, staff member, start time, end
// time, end before start, all long texts empty, a long text over 1000 characters.
// Reads no data.
std::expected<SupportRecordInput, RecordError> validate_support_record_input(const SupportRecordInput& input);

// The labels of an input's three choices as the choice list names them now.
struct ChoiceLabels {
  std::string attendance;
  std::string condition;
  std::string mood;
};

// The current labels of the attendance, condition and mood codes of a checked input,
// looked up in that order; Invalid "選択肢を確認してください。" for the first that is no
// active option. Reads only.
std::expected<ChoiceLabels, RecordError> find_choice_labels(Connection& db, const SupportRecordInput& validated);

// Inserts one active row for an input that validate_support_record_input returned, and
// gives its id. Looks up, in this order, the labels of the attendance, condition and
// mood codes, the name of the active recording staff member and the active user (the
// first that fails decides the Invalid message), then inserts with both timestamps in
// UTC milliseconds and empty optional texts as NULL. Runs inside the caller's
// transaction on `db`; it begins, commits and rolls back nothing, and its one write
// comes last, so a failure leaves nothing of it behind.
std::expected<std::int64_t, RecordError> insert_support_record(Connection& db, const SupportRecordInput& validated,
                                                               bool is_sample);

// The six long texts, each collapsed, in the order work content, person's words,
// achievements, difficulties, staff support, next note, joined by U+001F: always five
// separators, so the same words in different fields give different keys.
std::string build_duplicate_key(const SupportRecordInput& input);

// The insertion of one support record (?1..?19 the fields, ?20 the sample flag), exported
// so that the benchmark's bare-SQL floor runs exactly what the store runs.
extern const std::string_view kInsertSupportRecordSql;

}  // namespace tv
