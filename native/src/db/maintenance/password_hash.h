// Turning a password into the text that is stored, and checking a password against a
// stored text. The stored text is an Argon2 hash in the PHC string format
// ("$argon2id$v=19$m=19456,t=2,p=1$<salt>$<hash>").
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "db/store/errors.h"

namespace tv {

// The parameters of every new hash.
inline constexpr std::uint32_t kPasswordMemoryKiB = 19456;
inline constexpr std::uint32_t kPasswordPasses = 2;
inline constexpr std::uint32_t kPasswordLanes = 1;
inline constexpr std::size_t kPasswordSaltBytes = 16;
inline constexpr std::size_t kPasswordHashBytes = 32;
inline constexpr std::string_view kPasswordAlgorithm = "argon2id";

// Hashes the password's bytes with Argon2id (version 19, the parameters above) and a
// fresh 16-byte salt from getrandom(2); the result is the 97-character PHC string. When
// the random source or the hasher fails, SecurityError Invalid
// "パスワードを保存できませんでした。"; no other source of salt is ever used.
std::expected<std::string, SecurityError> hash_password(std::string_view password);

// True when `password` matches the PHC string `encoded`, recomputed with the variant,
// version, parameters, salt and output length that the string itself records. False for
// anything else: a text that does not parse, an unknown variant, unusable parameters, a
// different result, or a text holding a NUL byte (the hasher reads C strings, so only a
// prefix of such a text would be checked).
bool password_matches_hash(std::string_view password, std::string_view encoded);

}  // namespace tv
