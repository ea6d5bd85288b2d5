#include "crypto/bignum.h"

#include <algorithm>
#include <cstring>

namespace flashcmd {
namespace {

constexpr std::uint32_t kBase = 1u << kBigLimbBits;

void Normalize(BigNum& a) {
  while (a.used > 0 && a.limbs[a.used - 1] == 0) --a.used;
  if (a.used == 0) a.sign = 0;
}

void SetZero(BigNum& a) {
  a.used = 0;
  a.sign = 0;
}

void Copy(BigNum& to, const BigNum& from) {
  if (&to == &from) return;
  to.used = from.used;
  to.sign = from.sign;
  std::memcpy(to.limbs, from.limbs, from.used * sizeof(std::uint32_t));
}

// A record damaged from outside (used beyond the array) is never walked.
bool Broken(const BigNum& a) {
  return a.used > kBigMaxLimbs;
}

std::uint32_t LimbAt(const BigNum& a, std::int64_t index) {
  return index >= 0 && index < static_cast<std::int64_t>(a.used)
             ? a.limbs[static_cast<std::size_t>(index)]
             : 0;
}

std::uint32_t BitWidth(std::uint32_t v) {
  std::uint32_t n = 0;
  while (v != 0) {
    ++n;
    v >>= 1;
  }
  return n;
}

// result = a + b (or a - b with bSign flipped), magnitudes combined according to the signs.
CryptoResult AddSigned(BigNum& result, const BigNum& a, const BigNum& b, std::uint32_t bSign) {
  const std::uint32_t aSign = a.sign;
  if (aSign == bSign) {
    const CryptoResult rc = BigAddMagnitude(result, a, b);
    if (rc != kCryptoOk) return rc;
    result.sign = result.used == 0 ? 0 : aSign;
    return kCryptoOk;
  }
  // Signs differ: the smaller magnitude comes off the larger, which gives the sign.
  const bool aLarger = BigCompare(a, b) != kBigSmaller;
  const CryptoResult rc =
      aLarger ? BigSubtractMagnitude(result, a, b) : BigSubtractMagnitude(result, b, a);
  if (rc != kCryptoOk) return rc;
  result.sign = result.used == 0 ? 0 : (aLarger ? aSign : bSign);
  return kCryptoOk;
}

}  // namespace

CryptoResult BigImport(BigNum& destination, const std::uint8_t* bytes, std::size_t length) {
  if (length % 4 != 0 || length >= kBigMaxImportBytes) return kCryptoBadLength;
  if (bytes == nullptr && length != 0) return kCryptoMissingPointer;
  SetZero(destination);
  std::uint64_t bits = 0;
  std::uint32_t held = 0;
  std::uint32_t n = 0;
  for (std::size_t i = 0; i < length; ++i) {
    bits |= std::uint64_t{bytes[i]} << held;
    held += 8;
    if (held >= kBigLimbBits) {
      destination.limbs[n++] = static_cast<std::uint32_t>(bits) & kBigLimbMask;
      bits >>= kBigLimbBits;
      held -= kBigLimbBits;
    }
  }
  if (held > 0) destination.limbs[n++] = static_cast<std::uint32_t>(bits);
  destination.used = n;
  Normalize(destination);
  return kCryptoOk;
}

CryptoResult BigExport(const BigNum& number, std::uint8_t* destination, std::size_t length) {
  if (destination == nullptr) return kCryptoMissingPointer;
  if (length % 4 != 0) return kCryptoBadLength;
  if (Broken(number)) return kCryptoTooLarge;
  const std::size_t words = (BigBitLength(number) + 31) / 32;
  if (words * 4 > length) return kCryptoExportTooShort;
  std::uint64_t bits = 0;
  std::uint32_t held = 0;
  std::uint32_t limb = 0;
  for (std::size_t byte = 0; byte < words * 4; ++byte) {
    while (held < 8 && limb < number.used) {
      bits |= std::uint64_t{number.limbs[limb++]} << held;
      held += kBigLimbBits;
    }
    destination[byte] = static_cast<std::uint8_t>(bits);
    bits >>= 8;
    held = held >= 8 ? held - 8 : 0;
  }
  return kCryptoOk;
}

int BigCompare(const BigNum& a, const BigNum& b) {
  if (a.used != b.used) return a.used > b.used ? kBigGreater : kBigSmaller;
  for (std::uint32_t i = std::min(a.used, kBigMaxLimbs); i-- > 0;) {
    if (a.limbs[i] != b.limbs[i]) return a.limbs[i] > b.limbs[i] ? kBigGreater : kBigSmaller;
  }
  return kBigEqual;
}

std::uint32_t BigBitLength(const BigNum& a) {
  if (a.used == 0 || Broken(a)) return 0;
  return (a.used - 1) * kBigLimbBits + BitWidth(a.limbs[a.used - 1]);
}

CryptoResult BigAdd(BigNum& result, const BigNum& a, const BigNum& b) {
  return AddSigned(result, a, b, b.sign);
}

CryptoResult BigSubtract(BigNum& result, const BigNum& a, const BigNum& b) {
  return AddSigned(result, a, b, b.used == 0 ? 0 : b.sign ^ 1u);
}

CryptoResult BigAddMagnitude(BigNum& result, const BigNum& a, const BigNum& b) {
  const std::uint32_t n = std::max(a.used, b.used);
  // The carry of a 160-limb operand would have nowhere to go.
  if (n >= kBigMaxLimbs) return kCryptoTooLarge;
  std::uint32_t carry = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t sum = LimbAt(a, i) + LimbAt(b, i) + carry;
    result.limbs[i] = sum & kBigLimbMask;
    carry = sum >> kBigLimbBits;
  }
  result.limbs[n] = carry;
  result.used = n + 1;
  result.sign = 0;
  Normalize(result);
  return kCryptoOk;
}

CryptoResult BigSubtractMagnitude(BigNum& result, const BigNum& a, const BigNum& b) {
  if (Broken(a) || Broken(b)) return kCryptoTooLarge;
  const bool negative = BigCompare(a, b) == kBigSmaller;
  const BigNum& big = negative ? b : a;
  const BigNum& small = negative ? a : b;
  const std::uint32_t n = big.used;
  std::uint32_t borrow = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t diff = big.limbs[i] - LimbAt(small, i) - borrow;
    result.limbs[i] = diff & kBigLimbMask;
    borrow = (diff >> kBigLimbBits) & 1u;
  }
  result.used = n;
  result.sign = negative ? 1 : 0;
  Normalize(result);
  return kCryptoOk;
}

CryptoResult BigShiftLeftBits(BigNum& result, const BigNum& a, std::uint32_t bits) {
  if (Broken(a)) return kCryptoTooLarge;
  if (a.used == 0) {
    SetZero(result);
    return kCryptoOk;
  }
  const std::uint64_t newBits = std::uint64_t{BigBitLength(a)} + bits;
  const std::uint64_t needed = (newBits + kBigLimbBits - 1) / kBigLimbBits;
  if (needed > kBigMaxLimbs) return kCryptoTooLarge;
  const std::int64_t limbShift = bits / kBigLimbBits;
  const std::uint32_t bitShift = bits % kBigLimbBits;
  // From the top down, so that result may be a.
  for (std::int64_t i = static_cast<std::int64_t>(needed) - 1; i >= 0; --i) {
    const std::uint32_t hi = LimbAt(a, i - limbShift) << bitShift;
    const std::uint32_t lo =
        bitShift == 0 ? 0 : LimbAt(a, i - limbShift - 1) >> (kBigLimbBits - bitShift);
    result.limbs[i] = (hi | lo) & kBigLimbMask;
  }
  result.used = static_cast<std::uint32_t>(needed);
  result.sign = a.sign;
  Normalize(result);
  return kCryptoOk;
}

CryptoResult BigShiftRightBits(BigNum& result, const BigNum& a, std::uint32_t bits) {
  if (Broken(a)) return kCryptoTooLarge;
  const std::uint32_t limbShift = bits / kBigLimbBits;
  const std::uint32_t bitShift = bits % kBigLimbBits;
  if (limbShift >= a.used) {
    SetZero(result);
    return kCryptoOk;
  }
  const std::uint32_t n = a.used - limbShift;
  // From the bottom up, so that result may be a.
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t lo = a.limbs[i + limbShift] >> bitShift;
    const std::uint32_t hi =
        bitShift == 0 ? 0 : LimbAt(a, std::int64_t{i} + limbShift + 1) << (kBigLimbBits - bitShift);
    result.limbs[i] = (lo | hi) & kBigLimbMask;
  }
  result.used = n;
  result.sign = a.sign;
  Normalize(result);
  return kCryptoOk;
}

CryptoResult BigShiftLeftLimbs(BigNum& result, const BigNum& a, std::uint32_t count) {
  if (Broken(a)) return kCryptoTooLarge;
  if (a.used == 0) {
    SetZero(result);
    return kCryptoOk;
  }
  if (std::uint64_t{a.used} + count > kBigMaxLimbs) return kCryptoTooLarge;
  std::memmove(result.limbs + count, a.limbs, a.used * sizeof(std::uint32_t));
  std::memset(result.limbs, 0, count * sizeof(std::uint32_t));
  result.used = a.used + count;
  result.sign = a.sign;
  return kCryptoOk;
}

CryptoResult BigShiftRightLimbs(BigNum& result, const BigNum& a, std::uint32_t count) {
  if (Broken(a)) return kCryptoTooLarge;
  if (count >= a.used) {
    SetZero(result);
    return kCryptoOk;
  }
  const std::uint32_t n = a.used - count;
  std::memmove(result.limbs, a.limbs + count, n * sizeof(std::uint32_t));
  result.used = n;
  result.sign = a.sign;
  return kCryptoOk;
}

CryptoResult BigTruncateBits(BigNum& result, const BigNum& a, std::uint32_t bits) {
  if (Broken(a)) return kCryptoTooLarge;
  Copy(result, a);
  const std::uint32_t whole = bits / kBigLimbBits;
  const std::uint32_t rest = bits % kBigLimbBits;
  if (result.used > whole) {
    if (rest != 0) {
      result.limbs[whole] &= (1u << rest) - 1;
      result.used = whole + 1;
    } else {
      result.used = whole;
    }
  }
  Normalize(result);
  return kCryptoOk;
}

CryptoResult BigPowerOfTwo(BigNum& result, std::uint32_t bits) {
  const std::uint32_t limb = bits / kBigLimbBits;
  if (limb >= kBigMaxLimbs) return kCryptoTooLarge;
  std::memset(result.limbs, 0, limb * sizeof(std::uint32_t));
  result.limbs[limb] = 1u << (bits % kBigLimbBits);
  result.used = limb + 1;
  result.sign = 0;
  return kCryptoOk;
}

namespace {

// columns[j] += a * limbs[j] for j in [from, to); unrolled by four, the loop that the RSA step
// spends its time in.
inline void RowProduct(std::uint64_t* columns, std::uint64_t a, const std::uint32_t* limbs,
                       std::uint32_t from, std::uint32_t to) {
  std::uint32_t j = from;
  for (; j + 4 <= to; j += 4) {
    const std::uint64_t p0 = a * limbs[j], p1 = a * limbs[j + 1];
    const std::uint64_t p2 = a * limbs[j + 2], p3 = a * limbs[j + 3];
    columns[j] += p0;
    columns[j + 1] += p1;
    columns[j + 2] += p2;
    columns[j + 3] += p3;
  }
  for (; j < to; ++j) columns[j] += a * limbs[j];
}

// Product columns [first, last). Every column sum of up to 160 products of 28-bit limbs fits
// 64 bits, so the rows are summed into per-column accumulators and the carries are propagated
// once at the end; the result is the column-by-column one.
CryptoResult MultiplyColumns(BigNum& result, const BigNum& a, const BigNum& b, std::uint32_t first,
                             std::uint32_t limit) {
  if (&result == &a || &result == &b) return kCryptoBadOperand;
  if (Broken(a) || Broken(b)) return kCryptoProductTooLarge;
  const std::uint32_t full = a.used + b.used;
  const std::uint32_t last = limit == 0 ? full : std::min(full, limit);
  if (last > kBigMaxLimbs) return kCryptoProductTooLarge;
  if (a.used == 0 || b.used == 0) {
    SetZero(result);
    return kCryptoOk;
  }
  std::uint64_t columns[kBigMaxLimbs] = {};
  for (std::uint32_t i = 0; i < a.used && i < last; ++i) {
    const std::uint64_t ai = a.limbs[i];
    const std::uint32_t jLow = first > i ? first - i : 0;
    const std::uint32_t jHigh = std::min(b.used, last - i);
    RowProduct(columns + i, ai, b.limbs, jLow, jHigh);
  }
  std::memset(result.limbs, 0, std::min(first, last) * sizeof(std::uint32_t));
  std::uint64_t carry = 0;
  for (std::uint32_t c = first; c < last; ++c) {
    const std::uint64_t acc = columns[c] + carry;
    result.limbs[c] = static_cast<std::uint32_t>(acc) & kBigLimbMask;
    carry = acc >> kBigLimbBits;
  }
  result.used = last;
  result.sign = a.sign ^ b.sign;
  Normalize(result);
  return kCryptoOk;
}

}  // namespace

CryptoResult BigMultiply(BigNum& result, const BigNum& a, const BigNum& b,
                         std::uint32_t limbLimit) {
  return MultiplyColumns(result, a, b, 0, limbLimit);
}

CryptoResult BigMultiplyHigh(BigNum& result, const BigNum& a, const BigNum& b,
                             std::uint32_t firstLimb) {
  return MultiplyColumns(result, a, b, firstLimb, 0);
}

CryptoResult BigSquare(BigNum& result, const BigNum& a) {
  if (&result == &a) return kCryptoBadOperand;
  if (Broken(a) || 2 * a.used > kBigMaxLimbs) return kCryptoProductTooLarge;
  if (a.used == 0) {
    SetZero(result);
    return kCryptoOk;
  }
  const std::uint32_t n = 2 * a.used;
  // Each cross product a[i]a[j], i < j, appears twice in its column: summed once, doubled.
  std::uint64_t columns[kBigMaxLimbs] = {};
  for (std::uint32_t i = 0; i < a.used; ++i) {
    const std::uint64_t ai = a.limbs[i];
    RowProduct(columns + i, ai, a.limbs, i + 1, a.used);
  }
  std::uint64_t carry = 0;
  for (std::uint32_t c = 0; c < n; ++c) {
    std::uint64_t acc = carry + 2 * columns[c];
    if (c % 2 == 0) acc += std::uint64_t{a.limbs[c / 2]} * a.limbs[c / 2];
    result.limbs[c] = static_cast<std::uint32_t>(acc) & kBigLimbMask;
    carry = acc >> kBigLimbBits;
  }
  result.used = n;
  result.sign = 0;
  Normalize(result);
  return kCryptoOk;
}

CryptoResult BigDivide(BigWork& work, BigNum* quotient, const BigNum& a, const BigNum& b,
                       BigNum* remainder) {
  if (Broken(a) || Broken(b)) return kCryptoTooLarge;
  if (b.used == 0) return kCryptoBadOperand;
  const std::uint32_t quotientSign = a.sign ^ b.sign;
  const std::uint32_t remainderSign = a.sign;
  if (BigCompare(a, b) == kBigSmaller) {
    if (remainder != nullptr) Copy(*remainder, a);
    if (quotient != nullptr) SetZero(*quotient);
    return kCryptoOk;
  }

  // Normalise: the divisor's top limb gets bit 27 set, so that quotient estimates from the top
  // two remainder limbs are at most two too large.
  const std::uint32_t n = b.used;
  const std::uint32_t m = a.used - n;
  const std::uint32_t shift = kBigLimbBits - BitWidth(b.limbs[n - 1]);
  BigNum& v = work.divisor;
  BigShiftLeftBits(v, b, shift);  // cannot grow: the top limb only fills up
  std::uint32_t* u = work.dividend;
  for (std::uint32_t i = 0; i <= a.used; ++i) {
    const std::uint32_t hi = LimbAt(a, i) << shift;
    const std::uint32_t lo = shift == 0 || i == 0 ? 0 : a.limbs[i - 1] >> (kBigLimbBits - shift);
    u[i] = (hi | lo) & kBigLimbMask;
  }

  BigNum& q = work.quotient;
  const std::uint64_t vTop = v.limbs[n - 1];
  const std::uint64_t vNext = n >= 2 ? v.limbs[n - 2] : 0;
  for (std::uint32_t jj = m + 1; jj-- > 0;) {
    const std::uint32_t j = jj;
    const std::uint64_t top = (std::uint64_t{u[j + n]} << kBigLimbBits) | u[j + n - 1];
    std::uint64_t qhat = top / vTop;
    std::uint64_t rhat = top % vTop;
    if (qhat >= kBase) {
      qhat = kBase - 1;
      rhat = top - qhat * vTop;
    }
    if (n >= 2) {
      while (rhat < kBase && qhat * vNext > ((rhat << kBigLimbBits) | u[j + n - 2])) {
        --qhat;
        rhat += vTop;
      }
    }
    // u[j .. j+n] -= qhat * v
    std::int64_t borrow = 0;
    std::uint64_t carry = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint64_t p = qhat * v.limbs[i] + carry;
      carry = p >> kBigLimbBits;
      const std::int64_t t =
          std::int64_t{u[i + j]} - static_cast<std::int64_t>(p & kBigLimbMask) + borrow;
      u[i + j] = static_cast<std::uint32_t>(t) & kBigLimbMask;
      borrow = t >> kBigLimbBits;
    }
    const std::int64_t t = std::int64_t{u[j + n]} - static_cast<std::int64_t>(carry) + borrow;
    u[j + n] = static_cast<std::uint32_t>(t) & kBigLimbMask;
    if (t < 0) {
      // Went negative: the estimate was one too large; add the divisor back once.
      --qhat;
      std::uint32_t c = 0;
      for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t s = u[i + j] + v.limbs[i] + c;
        u[i + j] = s & kBigLimbMask;
        c = s >> kBigLimbBits;
      }
      u[j + n] = (u[j + n] + c) & kBigLimbMask;
    }
    q.limbs[j] = static_cast<std::uint32_t>(qhat);
  }
  q.used = m + 1;
  q.sign = quotientSign;
  Normalize(q);

  if (remainder != nullptr) {
    BigNum& r = work.divisor;  // v is no longer needed
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t lo = u[i] >> shift;
      const std::uint32_t hi = shift == 0 ? 0 : u[i + 1] << (kBigLimbBits - shift);
      r.limbs[i] = (lo | hi) & kBigLimbMask;
    }
    r.used = n;
    r.sign = remainderSign;
    Normalize(r);
    Copy(*remainder, r);
  }
  if (quotient != nullptr) Copy(*quotient, q);
  return kCryptoOk;
}

CryptoResult BarrettSetup(BigWork& work, const BigNum& modulus) {
  if (Broken(modulus)) return kCryptoTooLarge;
  const CryptoResult rc = BigPowerOfTwo(work.r1, 2 * kBigLimbBits * modulus.used);
  if (rc != kCryptoOk) return rc;
  return BigDivide(work, &work.mu, work.r1, modulus, nullptr);
}

CryptoResult BarrettReduce(BigWork& work, BigNum& result, const BigNum& x, const BigNum& modulus) {
  if (Broken(x) || Broken(modulus)) return kCryptoTooLarge;
  const std::uint32_t k = modulus.used;
  if (k == 0) return kCryptoBadOperand;
  if (x.used > 2 * k) return kCryptoReductionInputTooLarge;
  if (BigCompare(x, modulus) == kBigSmaller) {
    Copy(result, x);
    return kCryptoOk;
  }
  CryptoResult rc;
  if ((rc = BigShiftRightLimbs(work.q1, x, k - 1)) != kCryptoOk) return rc;
  if ((rc = BigMultiplyHigh(work.q2, work.q1, work.mu, k - 1)) != kCryptoOk) return rc;
  if ((rc = BigShiftRightLimbs(work.q3, work.q2, k + 1)) != kCryptoOk) return rc;
  if ((rc = BigTruncateBits(work.r1, x, kBigLimbBits * (k + 1))) != kCryptoOk) return rc;
  if ((rc = BigMultiply(work.r2, work.q3, modulus, k + 1)) != kCryptoOk) return rc;
  BigNum& r = work.reduced;
  if ((rc = BigSubtract(r, work.r1, work.r2)) != kCryptoOk) return rc;
  if (r.sign != 0) {
    if ((rc = BigPowerOfTwo(work.q1, kBigLimbBits * (k + 1))) != kCryptoOk) return rc;
    if ((rc = BigAdd(r, r, work.q1)) != kCryptoOk) return rc;
  }
  for (int i = 0; i < 11 && BigCompare(r, modulus) != kBigSmaller; ++i) {
    if ((rc = BigSubtractMagnitude(r, r, modulus)) != kCryptoOk) return rc;
  }
  if (BigCompare(r, modulus) != kBigSmaller) return kCryptoReductionDiverged;
  Copy(result, r);
  return kCryptoOk;
}

CryptoResult BigModExp(BigWork& work, BigNum& result, const BigNum& base, const BigNum& exponent,
                       const BigNum& modulus) {
  if (Broken(exponent)) return kCryptoTooLarge;
  CryptoResult rc;
  if ((rc = BarrettSetup(work, modulus)) != kCryptoOk) return rc;
  BigNum& acc = work.accumulator;
  BigNum& power = work.power;
  BigPowerOfTwo(acc, 0);
  // Adding n first brings a negative base into range.
  if ((rc = BigAdd(work.product, base, modulus)) != kCryptoOk) return rc;
  if ((rc = BarrettReduce(work, power, work.product, modulus)) != kCryptoOk) return rc;
  for (std::uint32_t limb = 0; limb < exponent.used; ++limb) {
    const std::uint32_t bits = exponent.limbs[limb];
    const bool topLimb = limb + 1 == exponent.used;
    for (std::uint32_t bit = 0; bit < kBigLimbBits; ++bit) {
      if (topLimb && (bits >> bit) == 0) break;
      if ((bits >> bit) & 1u) {
        if ((rc = BigMultiply(work.product, acc, power, 0)) != kCryptoOk) return rc;
        if ((rc = BarrettReduce(work, acc, work.product, modulus)) != kCryptoOk) return rc;
      }
      if ((rc = BigSquare(work.product, power)) != kCryptoOk) return rc;
      if ((rc = BarrettReduce(work, power, work.product, modulus)) != kCryptoOk) return rc;
    }
  }
  Copy(result, acc);
  return kCryptoOk;
}

}  // namespace flashcmd
