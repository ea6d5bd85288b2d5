#include "crypto/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace flashcmd {
namespace {

std::string Hex(const std::uint8_t* bytes, std::size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < length; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

const std::uint8_t* Bytes(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

struct Vector {
  std::string message;
  const char* digest;
};

// FIPS 180-4 examples, the empty message, and the 896-bit message whose padding needs a block
// of its own.
const Vector kVectors[] = {
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnop"
     "qrsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
};

// Every hash test runs on each compression: the processor's SHA instructions and the portable
// code the others fall back to. A processor without the instructions skips their run.
class Sha256Engines : public ::testing::TestWithParam<Sha256Engine> {
 protected:
  void SetUp() override {
    saved_ = Sha256ActiveEngine();
    if (!Sha256UseEngine(GetParam())) GTEST_SKIP() << "not available on this processor";
    ASSERT_EQ(Sha256ActiveEngine(), GetParam());
  }
  void TearDown() override { Sha256UseEngine(saved_); }

 private:
  Sha256Engine saved_ = Sha256Engine::kPortable;
};

INSTANTIATE_TEST_SUITE_P(, Sha256Engines,
                         ::testing::Values(Sha256Engine::kShaExtensions, Sha256Engine::kPortable),
                         [](const auto& info) {
                           return info.param == Sha256Engine::kPortable ? "Portable"
                                                                        : "ShaExtensions";
                         });

TEST_P(Sha256Engines, StandardVectorsInOneCallAndSplitAtEveryPoint) {
  for (const Vector& v : kVectors) {
    std::uint8_t digest[32];
    ASSERT_EQ(Sha256(Bytes(v.message), v.message.size(), digest, sizeof digest), 0u);
    EXPECT_EQ(Hex(digest, 32), v.digest) << v.message;
    for (std::size_t split = 0; split <= v.message.size(); ++split) {
      Sha256Context context;
      Sha256Init(&context);
      Sha256Update(&context, Bytes(v.message), split);
      Sha256Update(&context, Bytes(v.message) + split, v.message.size() - split);
      ASSERT_EQ(Sha256Final(&context, digest, sizeof digest), 0u);
      EXPECT_EQ(Hex(digest, 32), v.digest) << v.message << " split at " << split;
    }
  }
}

TEST_P(Sha256Engines, MillionAInChunksAroundTheBlockSize) {
  const std::string a(1000000, 'a');
  const char* expected = "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";
  // 63 + 1 and 1 + 64 patterns: partial buffer filled exactly, then whole blocks from the input.
  for (const std::vector<std::size_t>& pattern :
       std::vector<std::vector<std::size_t>>{{1000000}, {63, 1}, {1, 64}, {65}, {1, 127, 3}}) {
    Sha256Context context;
    Sha256Init(&context);
    std::size_t done = 0;
    for (std::size_t i = 0; done < a.size(); ++i) {
      const std::size_t n = std::min(pattern[i % pattern.size()], a.size() - done);
      Sha256Update(&context, Bytes(a) + done, n);
      done += n;
    }
    std::uint8_t digest[32];
    ASSERT_EQ(Sha256Final(&context, digest, sizeof digest), 0u);
    EXPECT_EQ(Hex(digest, 32), expected) << "first chunk " << pattern[0];
  }
}

// The two compressions agree on every length up to several blocks, of data that is not a
// repeated letter (the vectors above leave most byte values unused).
TEST(Sha256, EnginesAgreeOnEveryLengthUpToFiveBlocks) {
  if (!Sha256EngineAvailable(Sha256Engine::kShaExtensions)) GTEST_SKIP() << "no SHA instructions";
  const Sha256Engine saved = Sha256ActiveEngine();
  std::vector<std::uint8_t> data(5 * 64 + 1);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 167 + 13);
  for (std::size_t n = 0; n <= data.size(); ++n) {
    std::uint8_t fast[32], portable[32];
    ASSERT_TRUE(Sha256UseEngine(Sha256Engine::kShaExtensions));
    Sha256(data.data(), n, fast, sizeof fast);
    ASSERT_TRUE(Sha256UseEngine(Sha256Engine::kPortable));
    Sha256(data.data(), n, portable, sizeof portable);
    ASSERT_EQ(Hex(fast, 32), Hex(portable, 32)) << n << " bytes";
  }
  Sha256UseEngine(saved);
}

// The choice made at the first hash: the instructions whenever the processor has them.
TEST(Sha256, ChoosesTheInstructionsWhenThereAndCanBeForcedToThePortableCode) {
  EXPECT_TRUE(Sha256EngineAvailable(Sha256Engine::kPortable));
  const Sha256Engine saved = Sha256ActiveEngine();
  EXPECT_EQ(saved, Sha256EngineAvailable(Sha256Engine::kShaExtensions)
                       ? Sha256Engine::kShaExtensions
                       : Sha256Engine::kPortable);
  ASSERT_TRUE(Sha256UseEngine(Sha256Engine::kPortable));
  EXPECT_EQ(Sha256ActiveEngine(), Sha256Engine::kPortable);
  Sha256UseEngine(saved);
}

TEST(Sha256, RefusesMissingPointersAndShortOutput) {
  std::uint8_t digest[32];
  const std::uint8_t data[1] = {0};
  EXPECT_EQ(Sha256(nullptr, 0, digest, sizeof digest), 0x8005u);
  EXPECT_EQ(Sha256(data, 1, nullptr, 32), 0x8005u);
  EXPECT_EQ(Sha256(data, 1, digest, 31), 0x8002u);
  Sha256Context context;
  Sha256Init(&context);
  EXPECT_EQ(Sha256Update(&context, nullptr, 0), 0x8005u);
  EXPECT_EQ(Sha256Final(&context, digest, 31), 0x8002u);
}

}  // namespace
}  // namespace flashcmd
