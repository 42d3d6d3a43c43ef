// The archive-reason check (see archive_reason.h).
#include "store/archive_reason.h"

#include "base/text.h"

namespace tv {

// Trims first, so blanks around a reason do not count towards the limit and a reason of blanks
// alone is refused as empty.
std::expected<std::string, std::string> validate_archive_reason(std::string_view reason) {
  std::string trimmed = trim_white_space(reason);
  if (trimmed.empty()) return std::unexpected("無効化理由を入力してください。");
  // Characters are counted, not bytes: 200 kana of 3 bytes each pass.
  if (count_characters(trimmed) > 200) return std::unexpected("無効化理由は200文字以内で入力してください。");
  return trimmed;
}

}  // namespace tv
