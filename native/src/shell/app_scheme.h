// The custom scheme that serves the embedded page to the web view: torvanelis://app/PATH
// answers the asset table's file at PATH, with its MIME type, and nothing else.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/asset_table.h"

namespace tv {

// One served file: its bytes, decompressed, and its MIME type.
struct SchemeAnswer {
  std::string body;
  std::string mime_type;
};

// The answer to a request for `uri`: the asset table's file at the address's path;
// nothing for another origin, a path the table lacks or a file that does not unpack.
std::optional<SchemeAnswer> answer_app_request(std::span<const EmbeddedAsset> assets, std::string_view uri);

// Registers the scheme on `context`, serving from `assets` (constant data that outlives
// the context). The scheme is secure and CORS-enabled, so module scripts load, but not
// local: local schemes make module scripts fail without a word. A request with no file
// fails with an error and no body; no content security policy is sent.
void register_app_scheme(WebKitWebContext* context, std::span<const EmbeddedAsset> assets);

}  // namespace tv
