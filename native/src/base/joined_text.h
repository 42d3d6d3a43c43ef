// Texts joined while compiling: a constant made of other constants (a title of a name and
// a version, a statement of its clauses) stays one constant, with no copy of its parts
// and nothing built at start-up.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace tv {

template <const std::string_view&... Parts>
struct JoinedText {
 private:
  static constexpr std::size_t kSize = (Parts.size() + ... + 0);
  static constexpr std::array<char, kSize + 1> join() {
    std::array<char, kSize + 1> out{};
    std::size_t at = 0;
    for (std::string_view part : {Parts...}) {
      for (char c : part) out[at++] = c;
    }
    return out;
  }
  static constexpr std::array<char, kSize + 1> kChars = join();

 public:
  static constexpr std::string_view value{kChars.data(), kSize};
};

// The texts `Parts`, one after the other, as one constant text.
template <const std::string_view&... Parts>
inline constexpr std::string_view kJoinedText = JoinedText<Parts...>::value;

}  // namespace tv
