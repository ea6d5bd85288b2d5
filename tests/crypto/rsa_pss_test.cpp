#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/rsa.h"

namespace flashcmd {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes FromHex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

Bytes Reversed(Bytes b) {
  std::reverse(b.begin(), b.end());
  return b;
}

struct PssCase {
  std::string name;
  std::uint32_t expected = 0;
  Bytes hash, signature;
};

// Vectors written by scripts/gen-pss-fixtures.py from a fixed 2048-bit test key.
struct PssVectors {
  Bytes modulus, exponent;  // little-endian, as the verifier takes them
  std::vector<PssCase> cases;
};

PssVectors LoadVectors() {
  const char* dir = std::getenv("ROMFORGE_TEST_DATA");
  std::ifstream in(std::string(dir ? dir : ".") + "/pss/pss_vectors.txt");
  PssVectors v;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, a, b, c;
    fields >> name >> a;
    if (name == "modulus") {
      v.modulus = Reversed(FromHex(a));
    } else if (name == "exponent") {
      v.exponent = Reversed(FromHex(a));
    } else {
      fields >> b >> c;
      v.cases.push_back(
          {name, static_cast<std::uint32_t>(std::stoul(a, nullptr, 16)), FromHex(b), FromHex(c)});
    }
  }
  return v;
}

class RsaPss : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vectors_ = new PssVectors(LoadVectors()); }
  static void TearDownTestSuite() { delete vectors_; }
  const PssVectors& V() const { return *vectors_; }
  const PssCase& Case(const std::string& name) const {
    for (const PssCase& c : V().cases) {
      if (c.name == name) return c;
    }
    ADD_FAILURE() << "no case " << name;
    return V().cases.front();
  }
  std::uint32_t Verify(const Bytes& hash, const Bytes& signature) const {
    return RsaPssVerify(hash.data(), hash.size(), V().modulus.data(), V().modulus.size(),
                        V().exponent.data(), V().exponent.size(), signature.data());
  }
  static PssVectors* vectors_;
};
PssVectors* RsaPss::vectors_ = nullptr;

// Salts 0..56 verify, longer ones are refused; mutated trailer, top bit, separator and hash are
// refused, and so are signature values at or above the modulus.
TEST_F(RsaPss, GeneratedVectors) {
  ASSERT_EQ(V().modulus.size(), 256u);
  ASSERT_GE(V().cases.size(), 12u);
  for (const PssCase& c : V().cases) {
    EXPECT_EQ(Verify(c.hash, c.signature), c.expected) << c.name;
  }
}

TEST_F(RsaPss, AnyFlippedSignatureBitFails) {
  const PssCase& good = Case("salt32");
  for (std::size_t bit = 0; bit < 256 * 8; bit += 97) {
    Bytes s = good.signature;
    s[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    EXPECT_EQ(Verify(good.hash, s), 0x8001u) << "bit " << bit;
  }
}

TEST_F(RsaPss, PublicOpGivesTheEncodedMessage) {
  const PssCase& good = Case("salt32");
  const Bytes sLe = Reversed(good.signature);
  Bytes m(256);
  ASSERT_EQ(RsaPublicOp(V().exponent.data(), 4, V().modulus.data(), 256, sLe.data(), m.data()), 0u);
  EXPECT_EQ(m[0], 0xBC);        // trailer, little-endian order
  EXPECT_EQ(m[255] & 0x80, 0);  // top bit clear
  EXPECT_EQ(RsaPublicOp(V().exponent.data(), 3, V().modulus.data(), 256, sLe.data(), m.data()),
            0x8019u);
}

TEST_F(RsaPss, RefusesLengthsAndMissingKey) {
  const PssCase& good = Case("salt32");
  const Bytes& n = V().modulus;
  const Bytes& e = V().exponent;
  const std::uint8_t* h = good.hash.data();
  const std::uint8_t* s = good.signature.data();
  EXPECT_EQ(RsaPssVerify(h, 32, n.data(), 128, e.data(), 4, s), 0x8019u);
  EXPECT_EQ(RsaPssVerify(h, 20, n.data(), 256, e.data(), 4, s), 0x8006u);
  EXPECT_EQ(RsaPssVerify(h, 32, nullptr, 256, nullptr, 4, s), 0x8005u);
  EXPECT_EQ(RsaPssVerify(h, 32, n.data(), 256, e.data(), 6, s), 0x8019u);  // from the import
  const Bytes zero(256, 0);
  EXPECT_EQ(RsaPssVerify(h, 32, zero.data(), 256, e.data(), 4, s), 0x8001u);  // s >= n = 0
}

TEST(Mgf1, MatchesReferenceAndRefusesLengths) {
  Bytes seed(32);
  for (int i = 0; i < 32; ++i) seed[i] = static_cast<std::uint8_t>(i);
  Bytes out(100);
  ASSERT_EQ(Mgf1Sha256(32, seed.data(), 32, out.data(), out.size()), 0u);
  EXPECT_EQ(out, FromHex("70f4003d52b6eb03da852e93256b5986b5d4883098bb7973bc5318cc66637a8404a6950a"
                         "06d3e3308ad7d3606ef810eb124e3943404ca746a12c51c7bf7768390f8d842ac9cb6234"
                         "9779a7537a78327d545aaeb33b2d42c7d1dc3680a4b23628627e9db8"));
  EXPECT_EQ(Mgf1Sha256(32, seed.data(), 33, out.data(), 10), 0x8019u);
  EXPECT_EQ(Mgf1Sha256(20, seed.data(), 32, out.data(), 10), 0x8006u);
}

}  // namespace
}  // namespace flashcmd
