// The page document as the test host serves it: the embedded index.html with the bridge
// script inlined at the start of <head>, so the bridge exists before the page's module
// script runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tv::test_host {

// `html` with <script>`script`</script> inserted right after its opening <head> tag
// (matched case-insensitively, attributes allowed); nothing when the document has no
// <head> tag.
std::optional<std::string> page_with_bridge(std::string_view html, std::string_view script);

}  // namespace tv::test_host
