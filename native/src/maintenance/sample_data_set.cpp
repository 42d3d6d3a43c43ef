// The contents of the sample data set (see sample_data_set.h).
#include "maintenance/sample_data_set.h"

namespace tv {

// The position of a user here ties the data together: write_sample_set keeps the new ids in an
// array of the same size and order, and sample_user_index turns a record's key into that position.
// The users draw their codes in this order, so with the counter at 1 they become U-0001, U-0002
// and U-0003. Each key that kSampleSupportRecords uses must occur here, or the whole installation
// ends as Invalid.
const std::array<SampleUser, 3> kSampleUsers{{
    {"a", "利用者A", "active"},
    {"b", "利用者B", "paused"},
    {"c", "利用者C", "ended"},
}};

// The codes are fixed texts, not drawn from the staff counter. A record names its staff member by
// code, and the installation looks that code up in the database, so a record may end up with a row
// that existed before under the same code.
const std::array<SampleStaff, 3> kSampleStaff{{
    {"SAMPLE-STAFF-001", "サンプル職員A", 9001},
    {"SAMPLE-STAFF-002", "サンプル職員B", 9002},
    {"SAMPLE-STAFF-003", "サンプル職員C", 9003},
}};

// Fields per row: user key, date, attendance, start, end, work content, condition, mood,
// person's words, achievements, difficulties, staff support, next note, staff code.
const std::array<SampleSupportRecord, 10> kSampleSupportRecords{{
    {"a", "2026-07-01", "present", "10:00", "15:00", "袋詰め作業", "normal", "normal",
     "作業手順を確認したいとの発言がありました。", "手順表を見ながら最後まで取り組めました。", "",
     "手順を一緒に確認しました。", "次回も同じ手順表を使用します。", "SAMPLE-STAFF-001"},
    {"b", "2026-07-02", "absent", "", "", "", "slightly_unwell", "anxious",
     "本日は休むとの連絡がありました。", "", "来所が難しい状態でした。",
     "連絡内容を確認し、次回来所予定を共有しました。", "次回来所時に体調を確認します。", "SAMPLE-STAFF-002"},
    {"c", "2026-07-03", "remote", "09:30", "12:00", "在宅での軽作業", "good", "stable", "",
     "予定していた数量に取り組めました。", "", "電話で作業内容を確認しました。",
     "在宅作業の進み具合を次回確認します。", "SAMPLE-STAFF-003"},
    {"a", "2026-07-04", "late", "11:00", "15:00", "ラベル貼り", "normal", "stable",
     "到着後は作業できますとの発言がありました。", "午後の作業に集中できました。",
     "開始前の準備に時間がかかりました。", "作業開始前に予定を短く確認しました。",
     "開始時の準備を一緒に確認します。", "SAMPLE-STAFF-001"},
    {"b", "2026-07-05", "leave_early", "10:00", "13:00", "封入作業", "slightly_unwell", "normal",
     "早めに帰りたいとの申し出がありました。", "午前中の予定分に取り組めました。",
     "午後の継続は難しい様子でした。", "本人の申し出を確認し、帰宅前に予定を共有しました。",
     "次回来所時に無理のない作業量を確認します。", "SAMPLE-STAFF-002"},
    {"c", "2026-07-06", "present", "", "", "部品の仕分け", "good", "excited",
     "今日は多めに進めたいとの発言がありました。", "予定より多く仕分けできました。", "",
     "休憩の声かけを行いました。", "作業量が増えた日は休憩を確認します。", "SAMPLE-STAFF-003"},
    {"a", "2026-07-07", "present", "10:00", "15:00", "CSV確認用, カンマを含む作業", "normal", "other",
     "本人の発言に改行を含みます。\n次の行も確認します。", "ダブルクォート\"を含む文章を確認します。", "",
     "CSV出力時の文字の扱いを確認するための架空記録です。", "保存先と共有先に注意する想定です。",
     "SAMPLE-STAFF-001"},
    {"b", "2026-07-08", "present", "10:00", "15:00", "箱折り作業", "unwell", "depressed",
     "今日はゆっくり進めたいとの発言がありました。", "休憩を取りながら作業できました。",
     "集中が続きにくい様子がありました。", "短い区切りで作業を確認しました。",
     "次回も作業量を少なめに確認します。", "SAMPLE-STAFF-002"},
    {"a", "2026-07-09", "present", "10:00", "15:00", "二重登録確認用の作業", "normal", "normal",
     "同じ内容の確認用です。", "同じ内容の確認用です。", "", "同じ内容の確認用です。",
     "同じ内容の確認用です。", "SAMPLE-STAFF-001"},
    {"a", "2026-07-09", "present", "10:00", "15:00", "二重登録確認用の作業", "normal", "normal",
     "同じ内容の確認用です。", "同じ内容の確認用です。", "", "同じ内容の確認用です。",
     "同じ内容の確認用です。", "SAMPLE-STAFF-001"},
}};

// Compares exactly and stops at the first match, so the keys must be unique. "c" gives 2, while
// "C" gives none. A position that is returned is below kSampleUsers.size(), so the caller may use
// it as an index unchecked.
std::optional<std::size_t> sample_user_index(std::string_view key) {
  for (std::size_t i = 0; i < kSampleUsers.size(); ++i) {
    if (kSampleUsers[i].key == key) return i;
  }
  return std::nullopt;
}

}  // namespace tv
