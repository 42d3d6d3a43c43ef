// Tests of password hashing and verification: the exact form of a new hash, a fresh
// salt per hash, strings made with other Argon2 parameters and variants, and stored
// texts that must never verify.
#include "maintenance/password_hash.h"

#include <argon2.h>
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tv {
namespace {

// A PHC string made by libargon2 directly, with cheap parameters of our choosing.
std::string encode_with(std::string_view password, argon2_type type, std::uint32_t passes,
                        std::uint32_t memory_kib, std::uint32_t lanes, argon2_version version,
                        std::uint32_t hash_bytes = 32) {
  const std::string salt = "another-16b-salt";
  std::string encoded(256, '\0');
  const int rc = argon2_hash(passes, memory_kib, lanes, password.data(), password.size(), salt.data(),
                             salt.size(), nullptr, hash_bytes, encoded.data(), encoded.size(), type, version);
  EXPECT_EQ(rc, ARGON2_OK) << argon2_error_message(rc);
  encoded.resize(encoded.find('\0'));
  return encoded;
}

std::vector<std::string> fields_of(const std::string& phc) {
  std::vector<std::string> fields;
  std::size_t start = 1;  // the text opens with a dollar sign
  while (true) {
    const std::size_t end = phc.find('$', start);
    fields.push_back(phc.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return fields;
}

TEST(PasswordHash, NewHashesAreArgon2idPhcStringsWithAFreshSalt) {
  const std::string password = "  Sunflower-42 ";
  auto first = hash_password(password);
  auto second = hash_password(password);
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(second.has_value());

  EXPECT_EQ(first->size(), 97u);
  const std::vector<std::string> fields = fields_of(*first);
  ASSERT_EQ(fields.size(), 5u) << *first;
  EXPECT_EQ(fields[0], "argon2id");
  EXPECT_EQ(fields[1], "v=19");
  EXPECT_EQ(fields[2], "m=19456,t=2,p=1");
  EXPECT_EQ(fields[3].size(), 22u);  // 16 salt bytes, B64 without padding
  EXPECT_EQ(fields[4].size(), 43u);  // 32 hash bytes
  EXPECT_EQ(first->find('='), first->find("v=19") + 1) << "no padding in salt or hash";

  EXPECT_NE(*first, *second);
  EXPECT_TRUE(password_matches_hash(password, *first));
  EXPECT_TRUE(password_matches_hash(password, *second));
  EXPECT_FALSE(password_matches_hash("Sunflower-42", *first)) << "blanks are part of the password";
}

TEST(PasswordHash, VerifiesWithTheParametersAndVariantTheStringRecords) {
  struct Case {
    const char* name;
    argon2_type type;
    std::uint32_t passes, memory_kib, lanes;
    argon2_version version;
    std::uint32_t hash_bytes;
  };
  const std::vector<Case> cases{
      {"argon2id, other cost", Argon2_id, 3, 64, 2, ARGON2_VERSION_13, 32},
      {"argon2id, shorter output", Argon2_id, 1, 16, 1, ARGON2_VERSION_13, 16},
      {"argon2i", Argon2_i, 2, 32, 1, ARGON2_VERSION_13, 32},
      {"argon2d", Argon2_d, 1, 32, 4, ARGON2_VERSION_13, 32},
      {"argon2id version 16", Argon2_id, 1, 32, 1, ARGON2_VERSION_10, 32},
  };
  for (const Case& c : cases) {
    const std::string phc =
        encode_with("Kq7#mZ2x-ü", c.type, c.passes, c.memory_kib, c.lanes, c.version, c.hash_bytes);
    EXPECT_TRUE(password_matches_hash("Kq7#mZ2x-ü", phc)) << c.name << ": " << phc;
    EXPECT_FALSE(password_matches_hash("Kq7#mZ2x-u", phc)) << c.name;
    EXPECT_FALSE(password_matches_hash("", phc)) << c.name;
  }
}

// Each of these texts matches no password, and is told apart from a hash that only
// differs from the password tried: a restore must not bring one in.
TEST(PasswordHash, StoredTextsThatAreNoUsableHashNeverVerify) {
  const std::string password = "Kq7#mZ2x";
  const std::string good = encode_with(password, Argon2_id, 1, 16, 1, ARGON2_VERSION_13);
  ASSERT_TRUE(password_matches_hash(password, good));
  EXPECT_TRUE(password_hash_verifiable(good));
  EXPECT_TRUE(password_hash_verifiable(encode_with(password, Argon2_i, 1, 16, 1, ARGON2_VERSION_10)));
  auto fresh = hash_password(password);
  ASSERT_TRUE(fresh.has_value());
  EXPECT_TRUE(password_hash_verifiable(*fresh));

  std::string with_nul_tail = good;
  with_nul_tail += std::string("\0trailing", 9);
  std::string with_nul_inside = good;
  with_nul_inside[20] = '\0';
  std::string renamed = good;
  renamed.replace(0, 9, "$argon2x");

  const std::vector<std::pair<const char*, std::string>> cases{
      {"empty", ""},
      {"garbage", "not a hash"},
      {"a NUL byte after a valid string", with_nul_tail},
      {"a NUL byte inside", with_nul_inside},
      {"unknown variant", renamed},
      {"capitalised identifier", "$ARGON2ID" + good.substr(9)},
      {"salt and hash missing", "$argon2id$v=19$m=19456,t=2,p=1"},
      {"hash missing", good.substr(0, good.rfind('$'))},
      {"trailing field", good + "$extra"},
      {"salt too short", "$argon2id$v=19$m=16,t=1,p=1$c2FsdA$" + good.substr(good.rfind('$') + 1)},
      {"zero passes", "$argon2id$v=19$m=16,t=0,p=1" + good.substr(good.find('$', good.find("$m=") + 1))},
      {"not Base64", good.substr(0, good.size() - 2) + "!!"},
  };
  for (const auto& [name, stored] : cases) {
    EXPECT_FALSE(password_matches_hash(password, stored)) << name << ": " << stored;
    EXPECT_FALSE(password_hash_verifiable(stored)) << name << ": " << stored;
  }
}

// A hash naming costs above the limits never verifies, even with the right password,
// and is refused before any hashing; costs at the limits still verify.
TEST(PasswordHash, CostsAboveTheLimitsAreRefusedWithoutHashing) {
  const std::string password = "Kq7#mZ2x";
  struct Case {
    const char* name;
    std::uint32_t passes, memory_kib, lanes;
    bool verifies;
  };
  const std::vector<Case> cases{
      {"ten passes, four lanes", 10, 32, 4, true},
      {"eleven passes", 11, 16, 1, false},
      {"five lanes", 1, 40, 5, false},
  };
  for (const Case& c : cases) {
    const std::string phc = encode_with(password, Argon2_id, c.passes, c.memory_kib, c.lanes, ARGON2_VERSION_13);
    EXPECT_EQ(password_matches_hash(password, phc), c.verifies) << c.name << ": " << phc;
  }
  // The memory limit, with one pass: 64 MiB verifies, one KiB more does not.
  EXPECT_TRUE(password_matches_hash(password, encode_with(password, Argon2_id, 1, 65536, 1, ARGON2_VERSION_13)));
  EXPECT_FALSE(password_matches_hash(password, encode_with(password, Argon2_id, 1, 65537, 1, ARGON2_VERSION_13)));
  // Costs that no hasher could run in a lifetime answer at once.
  const std::string good = encode_with(password, Argon2_id, 1, 16, 1, ARGON2_VERSION_13);
  const std::string tail = good.substr(good.find('$', good.find("$m=") + 1));
  EXPECT_FALSE(password_matches_hash(password, "$argon2id$v=19$m=19456,t=4294967295,p=1" + tail));
  EXPECT_FALSE(password_matches_hash(password, "$argon2id$v=19$m=4294967295,t=2,p=1" + tail));
}

TEST(PasswordHash, CostsAreReadAsTheHasherReadsThem) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> memory, passes, lanes;
  };
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const std::vector<Case> cases{
      {"$argon2id$v=19$m=19456,t=2,p=1$c2FsdA$aGFzaA", 19456, 2, 1},
      {"$argon2i$m=8,t=400,p=1$c2FsdA$aGFzaA", 8, 400, 1},  // the version may be left out
      {"$argon2d$v=16$m=0065536,t=010,p=04$x$y", 65536, 10, 4},  // leading zeros count for nothing
      {"$argon2id$v=19$m=99999999999999999999999,t=1,p=1$x$y", kMax, 1, 1},
      {"$argon2id$v=19$m=,t=1,p=1$x$y", std::nullopt, std::nullopt, std::nullopt},
      {"$argon2id$v=19$t=1,m=8,p=1$x$y", std::nullopt, std::nullopt, std::nullopt},
      {"$argon2x$v=19$m=8,t=1,p=1$x$y", std::nullopt, std::nullopt, std::nullopt},
      {"$argon2id$v=19$m=+8,t=1,p=1$x$y", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto costs = read_argon2_costs(c.text);
    ASSERT_EQ(costs.has_value(), c.memory.has_value()) << c.text;
    if (!costs) continue;
    EXPECT_EQ(costs->memory_kib, *c.memory) << c.text;
    EXPECT_EQ(costs->passes, *c.passes) << c.text;
    EXPECT_EQ(costs->lanes, *c.lanes) << c.text;
  }
}

}  // namespace
}  // namespace tv
