// The code counters of app_settings: next_user_number, from which the next user code is
// drawn, and next_staff_number, from which the next generated staff code is drawn. Both
// are decimal texts that each drawing advances by one; one rule says which texts can be
// drawn from, so the registers and the check of a restored file never disagree.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tv {

inline constexpr std::string_view kNextUserNumberKey = "next_user_number";
inline constexpr std::string_view kNextStaffNumberKey = "next_staff_number";
inline constexpr std::array<std::string_view, 2> kCodeCounterKeys{kNextUserNumberKey, kNextStaffNumberKey};

// The number a counter's text allows to draw next: an optional "+" or "-" and one or
// more ASCII digits, nothing else, a signed 64-bit value of at least 1. The largest
// 64-bit value is refused as well, since the counter could not advance past it. None for
// every text that cannot be drawn from.
std::optional<std::int64_t> parse_code_counter(std::string_view text);

}  // namespace tv
