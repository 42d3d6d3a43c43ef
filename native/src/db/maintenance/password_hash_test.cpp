// Tests of password hashing and verification: the exact form of a new hash, a fresh
// salt per hash, strings made with other Argon2 parameters and variants, and stored
// texts that must never verify.
#include "db/maintenance/password_hash.h"

#include <argon2.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tv {
namespace {

// A PHC string made by libargon2 directly, with cheap parameters of our choosing.
std::string encode_with(std::string_view password, argon2_type type, std::uint32_t passes,
                        std::uint32_t memory_kib, std::uint32_t lanes, argon2_version version,
                        std::uint32_t hash_bytes = 32) {
  // Exactly 16 bytes and fixed, so the same arguments give the same string on every run.
  const std::string salt = "another-16b-salt";
  // Deliberately larger than these strings need; the unused tail is cut at the first NUL below.
  std::string encoded(256, '\0');
  // The null pointer stands where the raw hash would go: only the encoded text is wanted.
  const int rc = argon2_hash(passes, memory_kib, lanes, password.data(), password.size(), salt.data(),
                             salt.size(), nullptr, hash_bytes, encoded.data(), encoded.size(), type, version);
  EXPECT_EQ(rc, ARGON2_OK) << argon2_error_message(rc);
  encoded.resize(encoded.find('\0'));
  return encoded;
}

// Splits at each dollar sign and keeps empty fields, so "$a$b" gives "a" and "b", and a trailing
// dollar sign would add an empty last field. For the last field end is npos, and substr clamps the
// oversized length to the rest of the text.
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

// The password has blanks at both ends, so a hasher or verifier that trimmed its input would fail
// the last check.
TEST(PasswordHash, NewHashesAreArgon2idPhcStringsWithAFreshSalt) {
  const std::string password = "  Sunflower-42 ";
  auto first = hash_password(password);
  auto second = hash_password(password);
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(second.has_value());

  // The sum of the fields with their dollar signs: 9 for the variant, 5 for the version, 16 for
  // the parameters, 23 for the salt and 44 for the hash.
  EXPECT_EQ(first->size(), 97u);
  const std::vector<std::string> fields = fields_of(*first);
  ASSERT_EQ(fields.size(), 5u) << *first;
  EXPECT_EQ(fields[0], "argon2id");
  EXPECT_EQ(fields[1], "v=19");
  EXPECT_EQ(fields[2], "m=19456,t=2,p=1");
  EXPECT_EQ(fields[3].size(), 22u);  // 16 salt bytes, B64 without padding
  EXPECT_EQ(fields[4].size(), 43u);  // 32 hash bytes
  EXPECT_EQ(first->find('='), first->find("v=19") + 1) << "no padding in salt or hash";

  // The same password twice must give different texts, which only a new salt can cause, since all
  // other inputs are equal.
  EXPECT_NE(*first, *second);
  EXPECT_TRUE(password_matches_hash(password, *first));
  EXPECT_TRUE(password_matches_hash(password, *second));
  EXPECT_FALSE(password_matches_hash("Sunflower-42", *first)) << "blanks are part of the password";
}

// None of these cases uses the parameters of new hashes, so a verifier that relied on the
// constants in the header instead of the string would fail here.
TEST(PasswordHash, VerifiesWithTheParametersAndVariantTheStringRecords) {
  struct Case {
    const char* name;
    argon2_type type;
    std::uint32_t passes, memory_kib, lanes;
    argon2_version version;
    std::uint32_t hash_bytes;
  };
  // Argon2 needs at least 8 KiB of memory per lane, so the argon2d case with 4 lanes and 32 KiB
  // sits exactly on that limit.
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
    // Differs from the right password only in its last letter, u instead of ü, so the bytes must
    // be compared without any folding of accents.
    EXPECT_FALSE(password_matches_hash("Kq7#mZ2x-u", phc)) << c.name;
    EXPECT_FALSE(password_matches_hash("", phc)) << c.name;
  }
}

TEST(PasswordHash, StoredTextsThatAreNoUsableHashNeverVerify) {
  const std::string password = "Kq7#mZ2x";
  const std::string good = encode_with(password, Argon2_id, 1, 16, 1, ARGON2_VERSION_13);
  // Shows that the unaltered string verifies, so each failure below that starts from it comes from
  // the alteration.
  ASSERT_TRUE(password_matches_hash(password, good));

  std::string with_nul_tail = good;
  // The explicit length of 9 counts the NUL and the eight letters; without it the string would end
  // at the NUL and add nothing.
  with_nul_tail += std::string("\0trailing", 9);
  std::string with_nul_inside = good;
  // Index 20 is the "t" of "t=1", so the NUL falls within the parameter field.
  with_nul_inside[20] = '\0';
  std::string renamed = good;
  // The first 9 characters are "$argon2id"; the dollar sign after them stays, so only the variant
  // name is wrong.
  renamed.replace(0, 9, "$argon2x");

  // Most entries spoil one part of the good string and keep the rest. For zero passes, the inner
  // find locates the dollar sign after the parameters, so the original salt and hash follow the
  // changed field.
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
  }
}

}  // namespace
}  // namespace tv
