// The embedded page: the files of the page's build, each stored as one Brotli stream,
// looked up by exact URL path and decompressed whole on every request.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tv {

// One stored file. `data` is a Brotli stream of `size` bytes that unpacks to
// `unpacked_size` bytes.
struct EmbeddedAsset {
  std::string_view path;  // URL path with the leading "/", e.g. "/index.html"
  const unsigned char* data;
  std::size_t size;
  std::size_t unpacked_size;
};

// The table generated from the page's build at build time (linked from torvanelis_assets).
std::span<const EmbeddedAsset> embedded_assets();

// The file at exactly `path`, decompressed; nothing for an unknown path or a stream that
// does not decompress to its recorded size.
std::optional<std::string> lookup_asset(std::span<const EmbeddedAsset> table, std::string_view path);

// The MIME type served for a path, chosen by its extension ("text/html; charset=utf-8",
// "text/javascript; charset=utf-8", "text/css; charset=utf-8", ...).
std::string_view asset_mime_type(std::string_view path);

}  // namespace tv
