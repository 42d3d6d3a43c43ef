// The failure reply of a command, {code, message}, and the mappings that turn each error
// family of the record store and the maintenance services into it. Database and file
// failures are also recorded in the developer log; their technical detail never leaves
// the back end.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "store/errors.h"

namespace tv {

class Application;

// A fixed upper-case code and the finished Japanese message that the page shows.
struct CommandError {
  std::string code;
  std::string message;

  bool operator==(const CommandError&) const = default;
};

// The fixed texts of the codes that are not carried by an error value.
namespace messages {
inline constexpr std::string_view kAuthStateFailed = "ロック状態を確認できませんでした。アプリを再起動してください。";
inline constexpr std::string_view kAuthRequired = "ロックされています。パスワードを入力して解除してください。";
inline constexpr std::string_view kOperatorRequired = "重要な操作の前に、現在の操作職員を選択してください。";
inline constexpr std::string_view kSaveFailed =
    "保存できませんでした。入力内容は残っています。もう一度保存してください。繰り返し失敗する場合は、アプリの管理担当者へご相談ください。";
inline constexpr std::string_view kUserNotFound = "対象の利用者が見つかりませんでした。一覧を再確認してください。";
inline constexpr std::string_view kAuditReadFailed =
    "操作履歴を表示できませんでした。アプリを再起動してください。繰り返し失敗する場合は、アプリの管理担当者へご相談ください。";
inline constexpr std::string_view kAuditNotFound = "対象の操作履歴が見つかりませんでした。一覧を再確認してください。";
inline constexpr std::string_view kStaffNotFound = "対象の職員が見つかりませんでした。一覧を再確認してください。";
inline constexpr std::string_view kRecordNotFound = "対象の支援記録が見つかりませんでした。一覧を再確認してください。";
inline constexpr std::string_view kRecordStale = "ほかの操作で記録が更新されています。一覧から開き直してください。";
inline constexpr std::string_view kCsvExportFailed = "CSVを出力できませんでした。保存先を確認してください。";
inline constexpr std::string_view kSampleDataFailed = "サンプルデータを追加できませんでした。アプリの管理担当者へご相談ください。";
inline constexpr std::string_view kSecuritySettingFailed =
    "パスワード設定を確認できませんでした。アプリを再起動してください。繰り返し失敗する場合は、アプリの管理担当者へご相談ください。";
inline constexpr std::string_view kPasswordNotConfigured = "最初にパスワードを設定してください。";
inline constexpr std::string_view kPasswordAlreadyConfigured = "パスワードはすでに設定されています。";
inline constexpr std::string_view kPasswordInvalid = "パスワードが違います。入力内容を確認してください。";
inline constexpr std::string_view kBackupRestoreFailed = "データを復元できませんでした。現在のデータは変更されていません。";
inline constexpr std::string_view kBackupNotValid = "このファイルはトルバネルの有効なバックアップではありません。";
inline constexpr std::string_view kBackupCreateFailed = "バックアップを作成できませんでした。保存先と空き容量を確認してください。";
inline constexpr std::string_view kBackupDialogPathFailed = "バックアップファイルの保存先または選択ファイルを確認してください。";
inline constexpr std::string_view kBackupSelectionNotFound = "復元するバックアップをもう一度選択してください。";
inline constexpr std::string_view kDbInitFailed =
    "データの初期設定に失敗しました。アプリを再起動してください。繰り返し失敗する場合は、アプリの管理担当者へご相談ください。";
inline constexpr std::string_view kTrialNoticeAckFailed = "確認状態を保存できませんでした。もう一度お試しください。";
inline constexpr std::string_view kAppInfoFailed = "アプリ情報を確認できませんでした。アプリを再起動してください。";
}  // namespace messages

// {"code": ..., "message": ...}, code first.
nlohmann::ordered_json serialize_command_error(const CommandError& error);

// The error payload handed to the page (JSON text): the object above; should writing it
// fail, a JSON string with the writer's error text.
std::string command_error_to_invoke_error(const CommandError& error);
std::string async_command_error_to_invoke_error(const CommandError& error);

// The family mappings. `operation` is the command name (or the step name) written to the
// developer log with the database code.
CommandError map_user_error(const Application& app, const UserError& error, std::string_view operation);
CommandError map_audit_error(const Application& app, const AuditError& error, std::string_view operation);
CommandError map_staff_error(const Application& app, const StaffError& error, std::string_view operation);
CommandError map_record_error(const Application& app, const RecordError& error, std::string_view operation);
CommandError map_csv_error(const Application& app, const RecordError& error, std::string_view operation);
CommandError map_sample_data_error(const Application& app, const RecordError& error, std::string_view operation);
CommandError map_security_error(const Application& app, const SecurityError& error, std::string_view operation);
CommandError map_backup_error(const Application& app, const BackupError& error, std::string_view operation);

// "BACKUP_DIALOG_PATH_FAILED", recorded in the developer log with `operation`.
CommandError make_backup_dialog_path_error(const Application& app, std::string_view operation);

// A code with its message, recorded in the developer log with `operation` first.
CommandError logged_error(const Application& app, std::string_view code, std::string_view message,
                          std::string_view operation);

}  // namespace tv
