// Lookup of the embedded page files: exact path match, whole-stream Brotli decompression
// into a fresh buffer, and the MIME type served for a path.
#include "config/asset_table.h"

#include <brotli/decode.h>

#include <memory>
#include <new>
#include <stdexcept>

#include "base/text.h"

namespace tv {

namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// The stream unpacked whole, or nothing when it is not one complete Brotli stream of
// exactly `unpacked_size` bytes (a longer output, a shorter one, trailing bytes after the
// stream's end and a broken stream are all refused).
std::optional<std::string> decompress(const EmbeddedAsset& asset) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::string out(asset.unpacked_size, '\0');
  const uint8_t* next_in = asset.data;
  std::size_t available_in = asset.data == nullptr ? 0 : asset.size;
  uint8_t empty_out = 0;
  uint8_t* next_out = out.empty() ? &empty_out : reinterpret_cast<uint8_t*>(out.data());
  std::size_t available_out = out.size();
  std::size_t total_out = 0;

  BrotliDecoderResult result = BrotliDecoderDecompressStream(
      decoder.get(), &available_in, &next_in, &available_out, &next_out, &total_out);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  if (available_in != 0 || total_out != asset.unpacked_size) return std::nullopt;
  return out;
}

bool ends_with_ascii_nocase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  std::string_view tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    if (ascii_lower(tail[i]) != suffix[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> lookup_asset(std::span<const EmbeddedAsset> table, std::string_view path) {
  for (const EmbeddedAsset& asset : table) {
    if (asset.path != path) continue;
    try {
      return decompress(asset);
    } catch (const std::bad_alloc&) {
      return std::nullopt;  // a recorded size too large to allocate
    } catch (const std::length_error&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::string_view asset_mime_type(std::string_view path) {
  struct Entry {
    std::string_view extension;
    std::string_view mime;
  };
  static constexpr Entry kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".json", "application/json"},
  };
  for (const Entry& entry : kTypes) {
    if (ends_with_ascii_nocase(path, entry.extension)) return entry.mime;
  }
  return "application/octet-stream";
}

}  // namespace tv
