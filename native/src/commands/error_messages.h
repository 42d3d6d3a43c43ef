// The finished Japanese messages of the command failures whose text is fixed: shown by
// the page unchanged, so every byte of them is part of the reply. Below them, the fixed
// failures (code and message) that more than one place answers, each written once.
#pragma once

#include <string_view>

#include "commands/command_error.h"

namespace tv {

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
// The lock-out's two openings; each is followed by the seconds to wait and kTryAgainAfter.
inline constexpr std::string_view kLockOutRunning = "入力回数が多いため、一時的にロックしています。";
inline constexpr std::string_view kLockOutStarted = "入力回数が多いため、一時的にロックしました。";
inline constexpr std::string_view kTryAgainAfter = "秒後にもう一度お試しください。";
}  // namespace messages

namespace failures {
// A command that threw, or a task of a command that is no dialog command.
inline constexpr FixedFailure kCommand{"COMMAND_FAILED", messages::kSaveFailed};
// The CSV count's and export's own failure; also the export's when its task cannot start.
inline constexpr FixedFailure kCsvExport{"CSV_EXPORT_FAILED", messages::kCsvExportFailed};
// The backup's own failure before its dialog; also when its task cannot start.
inline constexpr FixedFailure kBackupCreate{"BACKUP_CREATE_FAILED", messages::kBackupCreateFailed};
// A dialog answer that is no usable path; also the inspection's failure when its task,
// and so its dialog, cannot start.
inline constexpr FixedFailure kBackupDialogPath{"BACKUP_DIALOG_PATH_FAILED", messages::kBackupDialogPathFailed};
}  // namespace failures

}  // namespace tv
