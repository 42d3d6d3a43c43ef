// The phrase pools and the draws that make the benchmark's record contents (see
// record_texts.h).
#include "record_texts.h"

#include <array>
#include <string_view>

namespace tv::bench {
namespace {

// Makes up names and daily notes by drawing phrases from fixed pools with a seeded generator.
// make_record_content() draws the three codes first, because the attendance code decides which
// times and notes follow, and helpers then join pool phrases into the longer notes. Every draw
// advances the one Random passed by reference, so adding, dropping or reordering a draw, or
// resizing a pool, can change all later text for the same seed. The name functions draw nothing:
// they index their pools by remainder.
constexpr std::array<std::string_view, 20> kFamilyNames{
    "佐藤", "鈴木", "高橋", "田中", "伊藤", "渡辺", "山本", "中村", "小林", "加藤",
    "吉田", "山田", "佐々木", "山口", "松本", "井上", "木村", "林", "斎藤", "清水"};
// Entry i is the reading of kFamilyNames[i]. Both tables are indexed by the same remainder, so
// they must change together, as must the given names and their kana.
constexpr std::array<std::string_view, 20> kFamilyKana{
    "サトウ", "スズキ", "タカハシ", "タナカ", "イトウ", "ワタナベ", "ヤマモト", "ナカムラ", "コバヤシ", "カトウ",
    "ヨシダ", "ヤマダ", "ササキ", "ヤマグチ", "マツモト", "イノウエ", "キムラ", "ハヤシ", "サイトウ", "シミズ"};
constexpr std::array<std::string_view, 30> kGivenNames{
    "太郎", "花子", "健太", "美咲", "翔太", "陽菜", "大輔", "結衣", "拓也", "さくら",
    "直樹", "彩",   "亮",   "真由美", "誠", "愛",   "浩二", "由美", "剛",   "恵",
    "隆",   "裕子", "修",   "明美", "悠斗", "七海", "和也", "舞",   "聡",   "千尋"};
constexpr std::array<std::string_view, 30> kGivenKana{
    "タロウ", "ハナコ", "ケンタ", "ミサキ", "ショウタ", "ヒナ", "ダイスケ", "ユイ", "タクヤ", "サクラ",
    "ナオキ", "アヤ",   "リョウ", "マユミ", "マコト", "アイ", "コウジ", "ユミ", "ツヨシ", "メグミ",
    "タカシ", "ユウコ", "オサム", "アケミ", "ユウト", "ナナミ", "カズヤ", "マイ", "サトシ", "チヒロ"};
constexpr std::array<std::string_view, 25> kStaffFamilyNames{
    "青木", "石川", "前田", "藤田", "岡田", "後藤", "長谷川", "村上", "近藤", "石井",
    "坂本", "遠藤", "西村", "福田", "太田", "三浦", "藤井", "岡本", "松田", "中川",
    "中野", "原田", "小野", "田村", "竹内"};
constexpr std::array<std::string_view, 8> kStaffGivenNames{
    "一郎", "京子", "真一", "典子", "博", "久美子", "学", "智子"};

constexpr std::array<std::string_view, 16> kTasks{
    "袋詰め作業", "部品の検品", "ダイレクトメールの封入", "施設内の清掃", "商品へのシール貼り",
    "パソコンでのデータ入力", "畑の草取りと水やり", "調理補助（野菜の下ごしらえ）", "段ボール箱の組み立て",
    "チラシの折り込み", "タオルたたみ", "ボールペンの組み立て", "カレンダーの袋入れ",
    "焼き菓子の包装", "リサイクル品の分別", "公園の清掃（委託作業）"};
constexpr std::array<std::string_view, 6> kAmounts{
    "約200個", "100枚を2セット", "予定の半分ほど", "予定数すべて", "30箱", "午前中いっぱい"};
constexpr std::array<std::string_view, 14> kWords{
    "今日は調子がいいです", "昨日はよく眠れました", "午後は少し疲れました", "もっと早くできるようになりたい",
    "電車が混んでいて大変でした", "この作業は好きです", "お昼ご飯がおいしかった", "少し頭が痛いです",
    "週末は家族と出かけました", "新しい作業もやってみたい", "朝起きるのがつらかった", "みんなと話せて楽しかった",
    "次は一人でやってみます", "手順を忘れてしまいました"};
// These phrases, like those of the next three pools, have no closing 。 because the code that joins
// them appends it.
constexpr std::array<std::string_view, 12> kAchievements{
    "手順表を見ながら最後まで一人で作業できた", "休憩を自分から申し出ることができた",
    "前回より作業の速さが上がった", "検品でミスなく終えられた", "周りの利用者に声をかけて手伝っていた",
    "時間どおりに作業を始められた", "分からないことを職員に質問できた", "昼休み後もすぐに作業に戻れた",
    "道具の片付けまで丁寧にできた", "初めての作業にも落ち着いて取り組めた",
    "集中して1時間続けて作業できた", "帰りの会で今日の感想を発表できた"};
constexpr std::array<std::string_view, 10> kDifficulties{
    "細かい部品の扱いに時間がかかった", "周囲の音が気になり集中が途切れた", "午後になると疲れが見えた",
    "数を数える途中で分からなくなることがあった", "予定の変更に戸惑う様子があった",
    "立ち作業が続くと腰の痛みを訴えた", "作業の切り替えに時間がかかった", "眠気が強く手が止まることがあった",
    "他の利用者との会話で気持ちが高ぶった", "指示を一度に複数出すと混乱した"};
constexpr std::array<std::string_view, 12> kSupports{
    "手順を一つずつ区切って伝えた", "30分ごとに声をかけて休憩を促した", "見本を横に置いて確認しながら進めてもらった",
    "できた点を具体的に伝えて褒めた", "静かな席に移ってもらった", "作業量を減らして様子を見た",
    "体調を確認し水分補給を勧めた", "タイマーを使って区切りを分かりやすくした", "不安な気持ちを聞き取り落ち着くまで待った",
    "数え方を色分けした皿で示した", "作業の終わりに振り返りの時間を取った", "家族への連絡帳に様子を記入した"};
constexpr std::array<std::string_view, 10> kNextNotes{
    "引き続き休憩の取り方を見守る", "次回は新しい作業を試す予定", "通院のため来週火曜は午後から",
    "手順表を更新したので確認する", "体調の変化に注意する", "送迎時間の変更を本人に再確認する",
    "面談の日程を調整する", "作業量を少しずつ戻していく", "昼食の量について家族と相談する",
    "特になし"};
constexpr std::array<std::string_view, 6> kAbsenceWords{
    "体調不良のため欠席すると電話がありました", "通院のため休みます", "家の用事で休みます",
    "朝から熱があるので休みます", "電車の遅延で行けそうにありません", "気分がすぐれないので休みます"};

template <std::size_t N>
std::string_view pick(Random& random, const std::array<std::string_view, N>& pool) {
  return pool[random.below(N)];
}

// Weighted codes: each entry is a code and its weight in percent (the weights sum to 100).
struct Weighted {
  std::string_view code;
  int percent;
};

// Walks the table, taking each weight off the roll until the rest falls inside an entry. With
// kCondition a roll of 90 leaves 45 after "good" and 5 after "normal", and 5 is below 11, so the
// code is "slightly_unwell".
template <std::size_t N>
std::string_view pick_weighted(Random& random, const std::array<Weighted, N>& table) {
  int roll = static_cast<int>(random.below(100));
  for (const Weighted& entry : table) {
    if (roll < entry.percent) return entry.code;
    roll -= entry.percent;
  }
  // Reached only if the weights sum to less than 100, since the roll is at most 99.
  return table.back().code;
}

// make_record_content() compares the drawn code with "absent", "late" and "leave_early", so
// renaming one of these here means renaming it there too.
constexpr std::array<Weighted, 5> kAttendance{{
    {"present", 78}, {"absent", 5}, {"late", 5}, {"leave_early", 5}, {"remote", 7}}};
constexpr std::array<Weighted, 4> kCondition{{{"good", 45}, {"normal", 40}, {"slightly_unwell", 11}, {"unwell", 4}}};
constexpr std::array<Weighted, 6> kMood{{
    {"stable", 50}, {"normal", 30}, {"anxious", 9}, {"depressed", 5}, {"excited", 4}, {"other", 2}}};

constexpr std::array<std::string_view, 4> kStarts{"09:00", "09:15", "09:30", "10:00"};
constexpr std::array<std::string_view, 3> kEnds{"15:00", "15:30", "16:00"};
// A record has one attendance code, so a late start is never paired with an early end. The latest
// late start, 13:00, meets an end of 15:00 or later, and the earliest early end, 12:00, a start of
// 10:00 or earlier.
constexpr std::array<std::string_view, 3> kLateStarts{"10:30", "11:00", "13:00"};
constexpr std::array<std::string_view, 3> kEarlyEnds{"12:00", "13:30", "14:00"};

std::string work_content(Random& random) {
  std::string text;
  if (random.chance(50)) {
    // Chained calls run left to right, so the task is drawn before the amount; separate arguments
    // of one call would not fix that order.
    text.append("午前：").append(pick(random, kTasks)).append("（").append(pick(random, kAmounts)).append("）");
    text.append("。午後：").append(pick(random, kTasks)).append("。");
  } else {
    text.append(pick(random, kTasks)).append("（").append(pick(random, kAmounts)).append("）。");
  }
  // Some staff type an ASCII comma between two tasks.
  if (random.chance(3)) text.append(" 追加作業,").append(pick(random, kTasks)).append("。");
  return text;
}

std::string person_words(Random& random) {
  std::string text;
  // One call in a hundred uses ASCII quotes; the others put one or two phrases in 「」, which CSV
  // need not quote.
  if (random.chance(1)) {
    text.append("\"").append(pick(random, kWords)).append("\"と話していた。");  // a quote doubled in CSV
  } else {
    text.append("「").append(pick(random, kWords)).append("」");
    if (random.chance(40)) text.append("「").append(pick(random, kWords)).append("」");
  }
  return text;
}

// One to `max` sentences of the pool: each further one with a chance of `more_percent`,
// on a new line with a chance of `break_percent` (a line break kept inside the cell).
std::string sentences(Random& random, const auto& pool, int max, int more_percent, int break_percent) {
  std::string text(pick(random, pool));
  text.append("。");
  // The odds multiply: with max 3 and 55 percent, a second sentence comes in 55 of 100 cases and a
  // third in about 30. Phrases are drawn independently, so one can repeat within a note.
  for (int n = 1; n < max && random.chance(more_percent); ++n) {
    // A break_percent of 0 never breaks the line but still uses up a draw.
    if (random.chance(break_percent)) text.append("\n");
    text.append(pick(random, pool)).append("。");
  }
  return text;
}

// The longer account a staff member writes on an eventful day: five to eight sentences.
std::string account(Random& random) {
  std::string text;
  // below(4) gives 0 to 3, hence 5 to 8 sentences.
  const int count = 5 + static_cast<int>(random.below(4));
  for (int n = 0; n < count; ++n) {
    // Even positions take a difficulty and odd ones a support, so each difficulty but a final one
    // is followed by a measure; a count of 5 gives three and two.
    text.append(n % 2 == 0 ? pick(random, kDifficulties) : pick(random, kSupports)).append("。");
  }
  return text;
}

}  // namespace

// Steps the state by an odd constant, then mixes a copy of it. Unsigned arithmetic wraps around,
// so the overflow is intended and gives the same result everywhere.
std::uint64_t Random::next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The index must not be negative, as its remainder would be negative too. Index 45 takes family
// name 5 and given name 15: 渡辺 愛.
std::string user_display_name(int index) {
  // 20 family names and 30 given names repeat together only every 60 indexes.
  return std::string(kFamilyNames[index % 20]) + " " + std::string(kGivenNames[index % 30]);
}

std::string user_kana(int index) {
  return std::string(kFamilyKana[index % 20]) + " " + std::string(kGivenKana[index % 30]);
}

// 25 and 8 share no factor, so a full name comes back only after 200 indexes, though family names
// repeat from index 25.
std::string staff_display_name(int index) {
  return std::string(kStaffFamilyNames[index % 25]) + " " + std::string(kStaffGivenNames[index % 8]);
}

RecordContent make_record_content(Random& random) {
  RecordContent c;
  c.attendance_code = std::string(pick_weighted(random, kAttendance));
  c.condition_code = std::string(pick_weighted(random, kCondition));
  c.mood_code = std::string(pick_weighted(random, kMood));
  // An absence keeps the condition and mood already drawn, but its times, work and the other notes
  // stay empty, apart from a next note in 60 of 100 cases.
  if (c.attendance_code == "absent") {
    c.person_words = "「" + std::string(pick(random, kAbsenceWords)) + "」";
    if (random.chance(60)) c.next_note = std::string(pick(random, kNextNotes)) + "。";
    return c;
  }
  c.start_time = std::string(c.attendance_code == "late" ? pick(random, kLateStarts) : pick(random, kStarts));
  c.end_time = std::string(c.attendance_code == "leave_early" ? pick(random, kEarlyEnds) : pick(random, kEnds));
  // Clearing comes after the end time is drawn, so an open end uses the same draws as a filled
  // one.
  if (random.chance(5)) c.end_time.clear();  // left open by the staff member
  c.work_content = work_content(random);
  c.person_words = random.chance(85) ? person_words(random) : "";
  c.achievements = sentences(random, kAchievements, 3, 55, 0);
  c.difficulties = random.chance(60) ? sentences(random, kDifficulties, 2, 30, 0) : "";
  // Only this note and the next one can hold line breaks, since the other calls of sentences()
  // pass 0 for them.
  c.staff_support = random.chance(5) ? account(random) : sentences(random, kSupports, 3, 65, 15);
  c.next_note = random.chance(70) ? sentences(random, kNextNotes, 2, 20, 30) : "";
  return c;
}

}  // namespace tv::bench
