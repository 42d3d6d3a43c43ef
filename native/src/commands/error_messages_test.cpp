// The fixed messages that commands and gates answer without a family mapping, against
// the texts the page shows, written out here byte for byte.
#include "commands/error_messages.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

TEST(ErrorMessagesTest, FixedMessagesAreTheTextsThePageShows) {
  struct Case {
    std::string_view constant;
    std::string_view text;
  };
  using namespace messages;
  const Case cases[] = {
      {kAuthStateFailed, "ロック状態を確認できませんでした。アプリを再起動してください。"},
      {kAuthRequired, "ロックされています。パスワードを入力して解除してください。"},
      {kOperatorRequired, "重要な操作の前に、現在の操作職員を選択してください。"},
      {kSaveFailed,
       "保存できませんでした。入力内容は残っています。もう一度保存してください。繰り返し失敗する場合は、アプリの管理担当者へご相談ください。"},
      {kCsvExportFailed, "CSVを出力できませんでした。保存先を確認してください。"},
      {kBackupRestoreFailed, "データを復元できませんでした。現在のデータは変更されていません。"},
      {kBackupSelectionNotFound, "復元するバックアップをもう一度選択してください。"},
      {kBackupCreateFailed, "バックアップを作成できませんでした。保存先と空き容量を確認してください。"},
      {kBackupDialogPathFailed, "バックアップファイルの保存先または選択ファイルを確認してください。"},
      {kDbInitFailed,
       "データの初期設定に失敗しました。アプリを再起動してください。繰り返し失敗する場合は、アプリの管理担当者へご相談ください。"},
      {kTrialNoticeAckFailed, "確認状態を保存できませんでした。もう一度お試しください。"},
      {kAppInfoFailed, "アプリ情報を確認できませんでした。アプリを再起動してください。"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.constant, c.text);
}

}  // namespace
}  // namespace tv
