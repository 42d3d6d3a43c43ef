// Turning a password into the text that is stored, and checking a password against a
// stored text. The stored text is an Argon2 hash in the PHC string format
// ("$argon2id$v=19$m=19456,t=2,p=1$<salt>$<hash>").
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "maintenance/security_errors.h"

namespace tv {

// The parameters of every new hash.
inline constexpr std::uint32_t kPasswordMemoryKiB = 19456;
inline constexpr std::uint32_t kPasswordPasses = 2;
inline constexpr std::uint32_t kPasswordLanes = 1;
inline constexpr std::size_t kPasswordSaltBytes = 16;
inline constexpr std::size_t kPasswordHashBytes = 32;
inline constexpr std::string_view kPasswordAlgorithm = "argon2id";

// The highest costs a stored hash may name. A stored hash comes with the data (a restored
// backup brings its own), and every unlock pays what it names on the command thread; the
// hasher itself would accept about four billion passes.
inline constexpr std::uint64_t kPasswordMaxMemoryKiB = 65536;
inline constexpr std::uint64_t kPasswordMaxPasses = 10;
inline constexpr std::uint64_t kPasswordMaxLanes = 4;

// The costs a PHC string names, as the hasher would read them.
struct Argon2Costs {
  std::uint64_t memory_kib = 0;
  std::uint64_t passes = 0;
  std::uint64_t lanes = 0;
};

// The costs of `encoded`, read with the hasher's own grammar ("$argon2id", "$argon2i" or
// "$argon2d", an optional "$v=" number, then "$m=", ",t=" and ",p=" numbers of one or
// more ASCII digits; a number too large for 64 bits reads as the largest value). None
// when the text does not have that shape, which the hasher refuses as well.
std::optional<Argon2Costs> read_argon2_costs(std::string_view encoded);

// True when no cost is above its limit.
bool argon2_costs_within_limits(const Argon2Costs& costs);

// Hashes the password's bytes with Argon2id (version 19, the parameters above) and a
// fresh 16-byte salt from getrandom(2); the result is the 97-character PHC string. When
// the random source or the hasher fails, SecurityError Invalid
// "パスワードを保存できませんでした。"; no other source of salt is ever used.
std::expected<std::string, SecurityError> hash_password(std::string_view password);

// True when `password` matches the PHC string `encoded`, recomputed with the variant,
// version, parameters, salt and output length that the string itself records. False for
// anything else: a text that does not parse, an unknown variant, unusable parameters, a
// different result, a text holding a NUL byte (the hasher reads C strings, so only a
// prefix of such a text would be checked), or a text whose costs are above the limits:
// that one is refused before any hashing.
bool password_matches_hash(std::string_view password, std::string_view encoded);

// True when the hasher can check passwords against `encoded` at all: the text is one that
// password_matches_hash reads (no NUL, a known variant, costs within the limits) and
// argon2_verify, given a password, computes its result instead of refusing the text
// (an unreadable salt or hash, parameters it does not accept). A stored hash that fails
// this matches no password, so the office could never unlock again. Costs one hashing
// with the text's own parameters.
bool password_hash_verifiable(std::string_view encoded);

}  // namespace tv
