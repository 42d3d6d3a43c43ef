// The contents of the benchmark's support records: names of users and staff, and the
// daily notes an office writes, drawn from pools of Japanese phrases by a seeded
// generator, so that every build of the benchmark database holds the same text. A few
// notes carry a line break, an ASCII comma or a double quote, as real notes sometimes
// do, so that the CSV export has cells to quote.
#pragma once

#include <cstdint>
#include <string>

namespace tv::bench {

// The fields of one record that the office writes (ids and dates are the builder's).
struct RecordContent {
  std::string attendance_code;
  std::string start_time;  // "" when none
  std::string end_time;    // "" when none
  std::string work_content;
  std::string condition_code;
  std::string mood_code;
  std::string person_words;
  std::string achievements;
  std::string difficulties;
  std::string staff_support;
  std::string next_note;
};

// The display name of user `index` (0-based): a family and a given name, distinct for
// the first 60 indexes.
std::string user_display_name(int index);

// The kana reading that goes with user_display_name(index).
std::string user_kana(int index);

// The display name of staff member `index` (0-based), distinct for the first 25.
std::string staff_display_name(int index);

// A small deterministic random source (splitmix64): the same seed gives the same
// sequence on every machine.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  // A number in [0, bound); bound must be above 0.
  std::uint64_t below(std::uint64_t bound) { return next() % bound; }
  // True with a chance of `percent` in 100.
  bool chance(int percent) { return below(100) < static_cast<std::uint64_t>(percent); }

 private:
  std::uint64_t state_;
};

// One record's content: attendance, times fitting it, condition, mood and the six notes
// (an absence carries fewer of them): about 130 characters in all on average, each note
// from about 10 to 60 characters, with a longer account of up to about 170 characters
// in one record of twenty.
RecordContent make_record_content(Random& random);

}  // namespace tv::bench
