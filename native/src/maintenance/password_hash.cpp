// Argon2 hashing and verification (see password_hash.h), on libargon2, with the salt
// drawn from the kernel's random source.
#include "maintenance/password_hash.h"

#include <argon2.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <limits>
#include <optional>

#include "base/decimal.h"

namespace tv {
namespace {

constexpr std::string_view kNotStorable = "パスワードを保存できませんでした。";

// Fills `buffer` from getrandom(2), retrying after a signal and after short reads.
// False when the kernel refuses; there is deliberately no fallback source.
bool fill_from_kernel(unsigned char* buffer, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t got = getrandom(buffer + filled, size - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return false;  // cannot happen for a non-empty request; never spin on it
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

// The Argon2 variant a PHC string names in its first field.
std::optional<argon2_type> variant_of(std::string_view encoded) {
  if (encoded.starts_with("$argon2id$")) return Argon2_id;
  if (encoded.starts_with("$argon2i$")) return Argon2_i;
  if (encoded.starts_with("$argon2d$")) return Argon2_d;
  return std::nullopt;
}

// Removes `prefix` from the front of `text`; false when `text` does not start with it.
bool consume(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// Reads one or more ASCII digits from the front of `text`, saturating at the largest
// 64-bit value (the hasher refuses such a number; here it is simply above every limit).
std::optional<std::uint64_t> consume_number(std::string_view& text) {
  const DecimalDigits digits = read_decimal_digits(text);
  if (digits.length == 0) return std::nullopt;
  text.remove_prefix(digits.length);
  return digits.overflow ? std::numeric_limits<std::uint64_t>::max() : digits.value;
}

}  // namespace

std::optional<Argon2Costs> read_argon2_costs(std::string_view encoded) {
  if (!consume(encoded, "$argon2id") && !consume(encoded, "$argon2i") && !consume(encoded, "$argon2d")) {
    return std::nullopt;
  }
  if (consume(encoded, "$v=") && !consume_number(encoded)) return std::nullopt;
  Argon2Costs costs;
  if (!consume(encoded, "$m=")) return std::nullopt;
  auto memory = consume_number(encoded);
  if (!memory || !consume(encoded, ",t=")) return std::nullopt;
  auto passes = consume_number(encoded);
  if (!passes || !consume(encoded, ",p=")) return std::nullopt;
  auto lanes = consume_number(encoded);
  if (!lanes) return std::nullopt;
  return Argon2Costs{*memory, *passes, *lanes};
}

bool argon2_costs_within_limits(const Argon2Costs& costs) {
  return costs.memory_kib <= kPasswordMaxMemoryKiB && costs.passes <= kPasswordMaxPasses &&
         costs.lanes <= kPasswordMaxLanes;
}

std::expected<std::string, SecurityError> hash_password(std::string_view password) {
  const auto refuse = [] { return std::unexpected(SecurityError::invalid(std::string(kNotStorable))); };

  std::array<unsigned char, kPasswordSaltBytes> salt{};
  if (!fill_from_kernel(salt.data(), salt.size())) return refuse();

  // argon2_encodedlen counts the terminating NUL.
  std::string encoded(argon2_encodedlen(kPasswordPasses, kPasswordMemoryKiB, kPasswordLanes,
                                        kPasswordSaltBytes, kPasswordHashBytes, Argon2_id),
                      '\0');
  const int rc = argon2id_hash_encoded(kPasswordPasses, kPasswordMemoryKiB, kPasswordLanes,
                                       password.data(), password.size(), salt.data(), salt.size(),
                                       kPasswordHashBytes, encoded.data(), encoded.size());
  if (rc != ARGON2_OK) return refuse();
  const std::size_t end = encoded.find('\0');
  if (end == std::string::npos) return refuse();
  encoded.resize(end);
  return encoded;
}

namespace {

enum class HashReading { Matches, Differs, Unreadable };

// `password` checked against `encoded` as the hasher reads it.
HashReading read_with_hasher(std::string_view password, std::string_view encoded) {
  if (encoded.find('\0') != std::string_view::npos) return HashReading::Unreadable;
  const auto variant = variant_of(encoded);
  if (!variant) return HashReading::Unreadable;
  const auto costs = read_argon2_costs(encoded);
  if (!costs || !argon2_costs_within_limits(*costs)) return HashReading::Unreadable;
  const std::string terminated(encoded);
  const int rc = argon2_verify(terminated.c_str(), password.data(), password.size(), *variant);
  if (rc == ARGON2_OK) return HashReading::Matches;
  // Memory the machine could not give says nothing of the text.
  if (rc == ARGON2_VERIFY_MISMATCH || rc == ARGON2_MEMORY_ALLOCATION_ERROR) return HashReading::Differs;
  return HashReading::Unreadable;
}

}  // namespace

bool password_matches_hash(std::string_view password, std::string_view encoded) {
  return read_with_hasher(password, encoded) == HashReading::Matches;
}

bool password_hash_verifiable(std::string_view encoded) {
  // Any password serves: only whether the hasher got as far as comparing counts.
  return read_with_hasher("probe", encoded) != HashReading::Unreadable;
}

}  // namespace tv
