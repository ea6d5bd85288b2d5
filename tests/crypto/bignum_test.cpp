#include "crypto/bignum.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace flashcmd {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Signed hex (big-endian digits, optional '-') into a record.
BigNum FromHex(std::string hex) {
  BigNum n;
  const bool negative = !hex.empty() && hex[0] == '-';
  if (negative) hex.erase(0, 1);
  Bytes le;
  for (std::size_t end = hex.size(); end > 0; end = end >= 2 ? end - 2 : 0) {
    const std::size_t start = end >= 2 ? end - 2 : 0;
    le.push_back(
        static_cast<std::uint8_t>(std::stoul(hex.substr(start, end - start), nullptr, 16)));
    if (start == 0) break;
  }
  while (le.size() % 4 != 0) le.push_back(0);
  EXPECT_EQ(BigImport(n, le.data(), le.size()), 0u) << hex.size();
  n.sign = negative && n.used != 0 ? 1 : 0;
  return n;
}

// Signed hex of a record, through the export.
std::string ToHex(const BigNum& n) {
  Bytes le(640, 0);
  EXPECT_EQ(BigExport(n, le.data(), le.size()), 0u);
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = le.size(); i-- > 0;) {
    out += kDigits[le[i] >> 4];
    out += kDigits[le[i] & 15];
  }
  out.erase(0, std::min(out.find_first_not_of('0'), out.size() - 1));
  return (n.sign ? "-" : "") + out;
}

std::string Canonical(std::string hex) {
  const bool negative = hex[0] == '-';
  if (negative) hex.erase(0, 1);
  hex.erase(0, std::min(hex.find_first_not_of('0'), hex.size() - 1));
  return (negative && hex != "0" ? "-" : "") + hex;
}

// Identities on random values with results from scripts/gen-pss-fixtures.py.
TEST(BigNum, GeneratedVectors) {
  const char* dir = std::getenv("ROMFORGE_TEST_DATA");
  std::ifstream in(std::string(dir ? dir : ".") + "/pss/bignum_vectors.txt");
  ASSERT_TRUE(in) << "bignum_vectors.txt";
  auto work = std::make_unique<BigWork>();
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string op;
    std::vector<std::string> v;
    fields >> op;
    for (std::string s; fields >> s;) v.push_back(s);
    SCOPED_TRACE(op + " #" + std::to_string(++count));
    BigNum r, r2;
    if (op == "mul" || op == "add" || op == "sub") {
      const BigNum a = FromHex(v[0]), b = FromHex(v[1]);
      const CryptoResult rc = op == "mul"   ? BigMultiply(r, a, b, 0)
                              : op == "add" ? BigAdd(r, a, b)
                                            : BigSubtract(r, a, b);
      ASSERT_EQ(rc, 0u);
      EXPECT_EQ(ToHex(r), Canonical(v[2]));
    } else if (op == "sqr") {
      ASSERT_EQ(BigSquare(r, FromHex(v[0])), 0u);
      EXPECT_EQ(ToHex(r), Canonical(v[1]));
    } else if (op == "div") {
      ASSERT_EQ(BigDivide(*work, &r, FromHex(v[0]), FromHex(v[1]), &r2), 0u);
      EXPECT_EQ(ToHex(r), Canonical(v[2]));
      EXPECT_EQ(ToHex(r2), Canonical(v[3]));
    } else if (op == "shl" || op == "shr") {
      const std::uint32_t k = static_cast<std::uint32_t>(std::stoul(v[1], nullptr, 16));
      const BigNum a = FromHex(v[0]);
      ASSERT_EQ(op == "shl" ? BigShiftLeftBits(r, a, k) : BigShiftRightBits(r, a, k), 0u);
      EXPECT_EQ(ToHex(r), Canonical(v[2]));
    } else if (op == "barrett") {
      const BigNum n = FromHex(v[1]);
      ASSERT_EQ(BarrettSetup(*work, n), 0u);
      ASSERT_EQ(BarrettReduce(*work, r, FromHex(v[0]), n), 0u);
      EXPECT_EQ(ToHex(r), Canonical(v[2]));
    } else if (op == "modexp") {
      ASSERT_EQ(BigModExp(*work, r, FromHex(v[0]), FromHex(v[1]), FromHex(v[2])), 0u);
      EXPECT_EQ(ToHex(r), Canonical(v[3]));
    } else {
      ADD_FAILURE() << "unknown op " << op;
    }
  }
  EXPECT_GT(count, 60);
}

TEST(BigNum, ImportAndExportLimits) {
  BigNum n;
  const std::uint8_t e[4] = {0x01, 0x00, 0x01, 0x00};
  ASSERT_EQ(BigImport(n, e, 4), 0u);
  EXPECT_EQ(n.used, 1u);
  EXPECT_EQ(n.limbs[0], 0x10001u);
  EXPECT_EQ(BigImport(n, e, 6), 0x8019u);

  Bytes big(560, 0xFF);
  EXPECT_EQ(BigImport(n, big.data(), 556), 0u);
  EXPECT_EQ(n.used, 159u);
  EXPECT_EQ(BigImport(n, big.data(), 560), 0x8019u);

  ASSERT_EQ(BigImport(n, big.data(), 256), 0u);  // 2048 bits
  EXPECT_EQ(n.used, 74u);
  Bytes out(256, 0);
  EXPECT_EQ(BigExport(n, out.data(), 255), 0x8019u);
  EXPECT_EQ(BigExport(n, out.data(), 252), 0x8B02u);
  EXPECT_EQ(BigExport(n, nullptr, 256), 0x8005u);

  // Bytes beyond the value are left as they were.
  BigNum small = FromHex("1234");
  Bytes dest(8, 0xAA);
  ASSERT_EQ(BigExport(small, dest.data(), 8), 0u);
  EXPECT_EQ(dest, (Bytes{0x34, 0x12, 0, 0, 0xAA, 0xAA, 0xAA, 0xAA}));
}

TEST(BigNum, SignedArithmetic) {
  BigNum r;
  ASSERT_EQ(BigSubtract(r, FromHex("5"), FromHex("7")), 0u);
  EXPECT_EQ(r.sign, 1u);
  EXPECT_EQ(ToHex(r), "-2");
  ASSERT_EQ(BigAdd(r, r, FromHex("7")), 0u);
  EXPECT_EQ(r.sign, 0u);
  EXPECT_EQ(ToHex(r), "5");
  ASSERT_EQ(BigSubtract(r, r, r), 0u);
  EXPECT_EQ(r.used, 0u);
  EXPECT_EQ(r.sign, 0u);
  EXPECT_EQ(BigCompare(FromHex("-9"), FromHex("8")), kBigGreater);  // magnitudes
  EXPECT_EQ(BigCompare(FromHex("8"), FromHex("9")), kBigSmaller);
  EXPECT_EQ(BigCompare(FromHex("9"), FromHex("-9")), kBigEqual);
  EXPECT_EQ(BigBitLength(FromHex("10000000")), 29u);
}

TEST(BigNum, SizeLimitsAndOperandChecks) {
  BigNum a, b, r;
  Bytes ones(324, 0xFF);                          // 2592 bits: 93 limbs
  ASSERT_EQ(BigImport(a, ones.data(), 284), 0u);  // 2272 bits: 82 limbs
  EXPECT_EQ(BigShiftRightLimbs(a, a, 1), 0u);     // 81 limbs
  ASSERT_EQ(a.used, 81u);
  EXPECT_EQ(BigMultiply(r, a, a, 0), 0x800Du);
  EXPECT_EQ(BigSquare(r, a), 0x800Du);
  EXPECT_EQ(BigMultiply(r, a, a, 100), 0u);  // truncated product fits
  EXPECT_EQ(r.used, 100u);

  ASSERT_EQ(BigImport(b, ones.data(), 256), 0u);  // 2048 bits, 74 limbs
  EXPECT_EQ(BigSquare(r, b), 0u);
  EXPECT_EQ(r.used, 147u);  // 4096 bits; the columns needed 148 limbs
  EXPECT_EQ(BigMultiply(b, b, a, 0), 0x8003u);
  EXPECT_EQ(BigMultiplyHigh(b, a, b, 3), 0x8003u);
  EXPECT_EQ(BigSquare(b, b), 0x8003u);

  BigNum top;
  ASSERT_EQ(BigPowerOfTwo(top, 159 * 28), 0u);
  EXPECT_EQ(top.used, 160u);
  EXPECT_EQ(BigPowerOfTwo(r, 160 * 28), 0x8002u);
  EXPECT_EQ(BigAdd(r, top, FromHex("1")), 0x8002u);
  EXPECT_EQ(BigShiftLeftLimbs(r, top, 1), 0x8002u);
  EXPECT_EQ(BigShiftLeftBits(r, top, 28), 0x8002u);

  auto work = std::make_unique<BigWork>();
  EXPECT_EQ(BigDivide(*work, &r, FromHex("5"), BigNum{}, nullptr), 0x8003u);
  BigNum q, rem;
  ASSERT_EQ(BigDivide(*work, &q, b, b, &rem), 0u);
  EXPECT_EQ(ToHex(q), "1");
  EXPECT_EQ(rem.used, 0u);
  ASSERT_EQ(BigDivide(*work, &q, FromHex("5"), b, &rem), 0u);
  EXPECT_EQ(q.used, 0u);
  EXPECT_EQ(ToHex(rem), "5");
  ASSERT_EQ(BigTruncateBits(r, b, 0), 0u);
  EXPECT_EQ(r.used, 0u);
  ASSERT_EQ(BigTruncateBits(r, b, 30), 0u);
  EXPECT_EQ(ToHex(r), "3fffffff");
}

TEST(BigNum, BarrettRefusals) {
  auto work = std::make_unique<BigWork>();
  const BigNum n = FromHex("f123456789abcdef0123456789");  // 4 limbs
  BigNum x, r;
  ASSERT_EQ(BigPowerOfTwo(x, 8 * 28), 0u);  // 9 limbs
  ASSERT_EQ(BarrettSetup(*work, n), 0u);
  EXPECT_EQ(BarrettReduce(*work, r, x, n), 0x8017u);
  // Without the constant of this modulus the estimate is far off and the final subtractions
  // do not reach the remainder.
  work->mu = BigNum{};
  ASSERT_EQ(BigMultiply(x, n, FromHex("64"), 0), 0u);  // 100 n
  EXPECT_EQ(BarrettReduce(*work, r, x, n), 0x800Eu);
}

}  // namespace
}  // namespace flashcmd
