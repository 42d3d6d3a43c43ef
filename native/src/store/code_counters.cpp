// The rule of the code counters (see code_counters.h).
#include "store/code_counters.h"

#include <limits>

#include "base/decimal.h"

namespace tv {

std::optional<std::int64_t> parse_code_counter(std::string_view text) {
  const auto value = parse_decimal_int64(text, DecimalSign::PlusOrMinus);
  if (!value || *value < 1 || *value == std::numeric_limits<std::int64_t>::max()) return std::nullopt;
  return value;
}

}  // namespace tv
