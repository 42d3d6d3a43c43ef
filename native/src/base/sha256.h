// SHA-256 (FIPS 180-4) of a text: a digest that tells two texts apart whatever they
// share, for names that must stand for a longer text they cannot hold whole.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tv {

// The 32 bytes of the SHA-256 digest of `bytes`.
std::array<std::uint8_t, 32> sha256(std::string_view bytes);

// The first `bytes` bytes (at most 32) of the digest of `text`, as lower-case hex digits.
std::string sha256_hex(std::string_view text, std::size_t bytes = 32);

}  // namespace tv
