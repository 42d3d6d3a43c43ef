// CSV cells (see csv_text.h). Room for the worst case is made first, so each cell is
// escaped straight into the buffer in one pass.
#include "store/csv_text.h"

namespace tv {
namespace {

bool needs_quotes(std::string_view text) {
  for (const char c : text) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

// The most bytes a cell of `text` can take: every byte a doubled quote, plus the two
// enclosing quotes.
std::size_t worst_field_size(std::string_view text) { return 2 * text.size() + 2; }

void write_csv_field(ByteBuffer& out, std::string_view text) {
  constexpr std::string_view kQuote = "\"";
  if (!needs_quotes(text)) {
    out.append(text);
    return;
  }
  out.append(kQuote);
  for (std::size_t quote; (quote = text.find('"')) != std::string_view::npos;) {
    out.append(text.substr(0, quote + 1));
    out.append(kQuote);
    text.remove_prefix(quote + 1);
  }
  out.append(text);
  out.append(kQuote);
}

}  // namespace

bool append_csv_field(ByteBuffer& out, std::string_view cell, std::string_view separator) {
  if (!out.reserve_more(worst_field_size(cell) + separator.size())) return false;
  write_csv_field(out, cell);
  out.append(separator);
  return true;
}

}  // namespace tv
