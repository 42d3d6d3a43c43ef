// Argon2 hashing and verification (see password_hash.h), on libargon2, with the salt
// drawn from the kernel's random source.
#include "db/maintenance/password_hash.h"

#include <argon2.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <optional>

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

}  // namespace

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

bool password_matches_hash(std::string_view password, std::string_view encoded) {
  if (encoded.find('\0') != std::string_view::npos) return false;
  const auto variant = variant_of(encoded);
  if (!variant) return false;
  const std::string terminated(encoded);
  return argon2_verify(terminated.c_str(), password.data(), password.size(), *variant) == ARGON2_OK;
}

}  // namespace tv
