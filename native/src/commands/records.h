// The JSON form of the reply records (base/reply_records.h, whose fields are declared in
// the order their keys are written): to_json writes every key, an absent optional value
// as null and an empty text as "", and reply_text turns the finished value into the
// compact UTF-8 text handed to the shell.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/reply_records.h"
#include "store/database.h"

namespace tv {

// Each record as a JSON object with its keys in declaration order.
nlohmann::ordered_json to_json(const CurrentOperator& value);
nlohmann::ordered_json to_json(const AuthStateView& value);
nlohmann::ordered_json to_json(const AppInfo& value);
nlohmann::ordered_json to_json(const DatabaseStatus& value);
nlohmann::ordered_json to_json(const UserSummary& value);
nlohmann::ordered_json to_json(const UserProfile& value);
nlohmann::ordered_json to_json(const StaffMember& value);
nlohmann::ordered_json to_json(const StaffOption& value);
nlohmann::ordered_json to_json(const ChoiceOption& value);
nlohmann::ordered_json to_json(const SupportRecordSummary& value);
nlohmann::ordered_json to_json(const SupportRecordDetail& value);
nlohmann::ordered_json to_json(const DuplicateCandidate& value);
nlohmann::ordered_json to_json(const CsvExportResult& value);
nlohmann::ordered_json to_json(const AuditLogSummary& value);
nlohmann::ordered_json to_json(const AuditLogDetail& value);
nlohmann::ordered_json to_json(const BackupStatus& value);
nlohmann::ordered_json to_json(const BackupInfo& value);
nlohmann::ordered_json to_json(const BackupCreateResult& value);
nlohmann::ordered_json to_json(const BackupInspectResult& value);
nlohmann::ordered_json to_json(const BackupRestoreResult& value);
nlohmann::ordered_json to_json(const SampleDataStatus& value);

// A list reply: the rows in the order given; an empty list is [].
template <class T>
nlohmann::ordered_json to_json(const std::vector<T>& rows) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const T& row : rows) list.push_back(to_json(row));
  return list;
}

// The compact UTF-8 text of a reply. Never throws: invalid UTF-8 (text read from a
// foreign database) is written as U+FFFD.
std::string reply_text(const nlohmann::ordered_json& value);

}  // namespace tv
