// Inlining of the bridge script into the page document.
#include "page_with_bridge.h"

#include <cstddef>

namespace tv::test_host {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The offset just past the '>' of the first <head> tag, or npos. "<header" and the like
// do not count: the name must end at '>', '/' or a blank.
std::size_t end_of_head_tag(std::string_view html) {
  constexpr std::string_view kName = "<head";
  for (std::size_t at = 0; at + kName.size() <= html.size(); ++at) {
    bool match = true;
    for (std::size_t i = 0; i < kName.size() && match; ++i) match = lower(html[at + i]) == kName[i];
    if (!match) continue;
    std::size_t after = at + kName.size();
    if (after >= html.size()) return std::string_view::npos;
    char next = html[after];
    if (next != '>' && next != '/' && next != ' ' && next != '\t' && next != '\n' &&
        next != '\r' && next != '\f') {
      continue;
    }
    std::size_t close = html.find('>', after);
    return close == std::string_view::npos ? close : close + 1;
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<std::string> page_with_bridge(std::string_view html, std::string_view script) {
  std::size_t insert_at = end_of_head_tag(html);
  if (insert_at == std::string_view::npos) return std::nullopt;
  std::string page;
  page.reserve(html.size() + script.size() + 17);
  page.append(html.substr(0, insert_at));
  page.append("<script>");
  page.append(script);
  page.append("</script>");
  page.append(html.substr(insert_at));
  return page;
}

}  // namespace tv::test_host
