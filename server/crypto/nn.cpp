/*
 * Implements multi-digit arithmetic with modular exponentiation at the top. NN_ModExp reduces the
 * base by long division, then squares and multiplies, in Montgomery form for an odd modulus and
 * through NN_ModMult for an even one. NN_Div is the base of all other reductions. Results are
 * built in local arrays before they reach the caller's, and working arrays that held operands or
 * intermediate values are mostly cleared afterwards.
 */
#include "server/crypto/nn.h"

#include <bit>

#include "server/crypto/r_stdlib.h"

namespace server::crypto {
namespace {

// With MAX_NN_DIGITS at 33 this is 69, exactly the length of the R^2 that modExpMontgomery divides
// for 17 limbs: a one above 68 zero digits.
constexpr unsigned int kMaxDividendDigits = 2 * MAX_NN_DIGITS + 3;

NN_DIGIT low(NN_DOUBLE_DIGIT x) { return static_cast<NN_DIGIT>(x); }

void clear(NN_DIGIT* a, unsigned int digits) { R_memset(a, 0, digits * sizeof(NN_DIGIT)); }

// Montgomery multiplication works on 64-bit limbs (two digits each), which
// needs a quarter of the multiplications of 32-bit digits.
using Limb = std::uint64_t;
using WideLimb = unsigned __int128;
constexpr unsigned int kMaxLimbs = (MAX_NN_DIGITS + 1) / 2;

// Digits past the end read as zero, so an odd digit count leaves the upper half of the last limb
// empty.
void toLimbs(Limb* out, const NN_DIGIT* in, unsigned int digits, unsigned int limbs) {
  for (unsigned int i = 0; i < limbs; ++i) {
    const Limb lo = 2 * i < digits ? in[2 * i] : 0;
    const Limb hi = 2 * i + 1 < digits ? in[2 * i + 1] : 0;
    out[i] = lo | (hi << NN_DIGIT_BITS);
  }
}

void fromLimbs(NN_DIGIT* out, const Limb* in, unsigned int digits) {
  for (unsigned int j = 0; j < digits; ++j) {
    out[j] = static_cast<NN_DIGIT>(j % 2 ? in[j / 2] >> NN_DIGIT_BITS : in[j / 2]);
  }
}

// -m^-1 mod 2^64 for odd m (Newton's iteration doubles the correct bits).
Limb montgomeryFactor(Limb m) {
  Limb inverse = m;  // correct to 3 bits for odd m
  // Five rounds take the 3 correct bits to 6, 12, 24, 48 and 96, which covers all 64.
  for (int i = 0; i < 5; ++i) inverse *= 2 - m * inverse;
  return static_cast<Limb>(0) - inverse;
}

// out = a * b / 2^(64 n) mod m for a, b < m (n limbs each, m odd); out may
// be a or b. The final subtraction does not branch on the values.
void montgomeryMult(Limb* out, const Limb* a, const Limb* b, const Limb* m, unsigned int n,
                    Limb factor) {
  // t holds the running sum, below 2m after every row, in n + 1 limbs. Each
  // row adds a * b[i] and q * m in one pass, q chosen so that the low limb
  // vanishes and the sum can shift down by one limb.
  Limb t[kMaxLimbs + 1] = {};
  for (unsigned int i = 0; i < n; ++i) {
    const Limb bi = b[i];
    WideLimb product = static_cast<WideLimb>(a[0]) * bi + t[0];
    Limb productCarry = static_cast<Limb>(product >> 64);
    const Limb low = static_cast<Limb>(product);
    // As factor is -1/m[0] modulo 2^64, q * m[0] + low is a multiple of 2^64; only its carry has
    // to be kept.
    const Limb q = low * factor;
    WideLimb reduction = static_cast<WideLimb>(q) * m[0] + low;
    Limb reductionCarry = static_cast<Limb>(reduction >> 64);
    for (unsigned int j = 1; j < n; ++j) {
      product = static_cast<WideLimb>(a[j]) * bi + t[j] + productCarry;
      productCarry = static_cast<Limb>(product >> 64);
      reduction = static_cast<WideLimb>(q) * m[j] + static_cast<Limb>(product) + reductionCarry;
      reductionCarry = static_cast<Limb>(reduction >> 64);
      t[j - 1] = static_cast<Limb>(reduction);
    }
    const WideLimb top = static_cast<WideLimb>(t[n]) + productCarry + reductionCarry;
    t[n - 1] = static_cast<Limb>(top);
    t[n] = static_cast<Limb>(top >> 64);
  }

  // t < 2m: take t - m unless that borrows past the top limb.
  Limb reduced[kMaxLimbs];
  Limb borrow = 0;
  for (unsigned int j = 0; j < n; ++j) {
    const WideLimb diff = static_cast<WideLimb>(t[j]) - m[j] - borrow;
    reduced[j] = static_cast<Limb>(diff);
    // A negative difference wraps in 128 bits and sets the whole upper half, so its lowest bit is
    // the borrow.
    borrow = static_cast<Limb>(diff >> 64) & 1;
  }
  // All ones when the subtraction borrows more than the top limb holds, meaning t is already below
  // m; otherwise zero, which selects the reduced value.
  const Limb keep = static_cast<Limb>(0) - static_cast<Limb>(borrow > t[n]);
  // The first write to out comes after the last read of a and b, which is what lets them share an
  // array.
  for (unsigned int j = 0; j < n; ++j) out[j] = (t[j] & keep) | (reduced[j] & ~keep);
  R_memset(t, 0, sizeof t);
  R_memset(reduced, 0, sizeof reduced);
}

// Expects base below d, an odd d whose digit n - 1 is not zero, and cBits of at least 1. The
// exponent is scanned from its top bit down.
void modExpMontgomery(NN_DIGIT* a, const NN_DIGIT* base, const NN_DIGIT* c, unsigned int cBits,
                      const NN_DIGIT* d, unsigned int n) {
  const unsigned int limbs = (n + 1) / 2;

  // r2 = R^2 mod d, R = 2^(64 limbs), converts into the Montgomery form.
  NN_DIGIT power[4 * kMaxLimbs + 1] = {};
  // Digit 4 * limbs has the weight 2^(128 * limbs), which is R squared.
  power[4 * limbs] = 1;
  NN_DIGIT r2[MAX_NN_DIGITS];
  NN_Mod(r2, power, 4 * limbs + 1, d, n);

  Limb m[kMaxLimbs], x[kMaxLimbs], acc[kMaxLimbs], r2Limbs[kMaxLimbs];
  toLimbs(m, d, n, limbs);
  toLimbs(x, base, n, limbs);
  toLimbs(r2Limbs, r2, n, limbs);
  const Limb factor = montgomeryFactor(m[0]);

  // Multiplying by R^2 and dividing by R leaves base * R, the Montgomery form that later products
  // keep.
  montgomeryMult(x, x, r2Limbs, m, limbs, factor);
  for (unsigned int i = 0; i < limbs; ++i) acc[i] = x[i];
  // The top bit is accounted for by starting at x. For exponent 5, binary 101, the loop squares to
  // x^2, then squares to x^4 and multiplies to x^5.
  for (int bit = static_cast<int>(cBits) - 2; bit >= 0; --bit) {
    montgomeryMult(acc, acc, acc, m, limbs, factor);
    if ((c[bit / NN_DIGIT_BITS] >> (bit % NN_DIGIT_BITS)) & 1) {
      montgomeryMult(acc, acc, x, m, limbs, factor);
    }
  }

  Limb one[kMaxLimbs] = {1};
  // A product with plain 1 divides by R once more and so leaves the Montgomery form.
  montgomeryMult(acc, acc, one, m, limbs, factor);
  fromLimbs(a, acc, n);
  R_memset(x, 0, sizeof x);
  R_memset(acc, 0, sizeof acc);
}

// Same bit scan as modExpMontgomery, but with a full division after each product, because an even
// modulus has no inverse modulo 2^64.
void modExpPlain(NN_DIGIT* a, const NN_DIGIT* base, const NN_DIGIT* c, unsigned int cBits,
                 const NN_DIGIT* d, unsigned int n) {
  NN_DIGIT acc[MAX_NN_DIGITS];
  NN_Assign(acc, base, n);
  for (int bit = static_cast<int>(cBits) - 2; bit >= 0; --bit) {
    NN_ModMult(acc, acc, acc, d, n);
    if ((c[bit / NN_DIGIT_BITS] >> (bit % NN_DIGIT_BITS)) & 1) NN_ModMult(acc, acc, base, d, n);
  }
  NN_Assign(a, acc, n);
  clear(acc, MAX_NN_DIGITS);
}

}  // namespace

// Fills digits from the end of the string: bytes 01 02 03 04 05 give a[0] = 0x02030405 and a[1] =
// 0x01, and further digits become zero.
void NN_Decode(NN_DIGIT* a, unsigned int digits, const unsigned char* b, unsigned int len) {
  unsigned int j = len;
  for (unsigned int i = 0; i < digits; ++i) {
    NN_DIGIT t = 0;
    for (unsigned int u = 0; u < NN_DIGIT_BITS && j > 0; u += 8) t |= static_cast<NN_DIGIT>(b[--j]) << u;
    a[i] = t;
  }
}

// Writes from the last byte backwards, so high digits that do not fit in len bytes are dropped.
void NN_Encode(unsigned char* a, unsigned int len, const NN_DIGIT* b, unsigned int digits) {
  unsigned int j = len;
  for (unsigned int i = 0; i < digits && j > 0; ++i) {
    const NN_DIGIT t = b[i];
    for (unsigned int u = 0; u < NN_DIGIT_BITS && j > 0; u += 8) a[--j] = static_cast<unsigned char>(t >> u);
  }
  while (j > 0) a[--j] = 0;
}

void NN_Assign(NN_DIGIT* a, const NN_DIGIT* b, unsigned int digits) {
  for (unsigned int i = 0; i < digits; ++i) a[i] = b[i];
}

void NN_AssignZero(NN_DIGIT* a, unsigned int digits) { clear(a, digits); }

void NN_Mult(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, unsigned int digits) {
  if (digits > MAX_NN_DIGITS) {
    clear(a, 2 * digits);
    return;
  }
  NN_DIGIT t[2 * MAX_NN_DIGITS] = {};
  const unsigned int bDigits = NN_Digits(b, digits);
  const unsigned int cDigits = NN_Digits(c, digits);
  for (unsigned int i = 0; i < bDigits; ++i) {
    NN_DOUBLE_DIGIT carry = 0;
    const NN_DOUBLE_DIGIT bi = b[i];
    for (unsigned int j = 0; j < cDigits; ++j) {
      // Cannot overflow: the largest product plus two largest digits is exactly 2^64 - 1.
      const NN_DOUBLE_DIGIT s = bi * c[j] + t[i + j] + carry;
      t[i + j] = low(s);
      carry = s >> NN_DIGIT_BITS;
    }
    // No earlier row has reached this digit, so the carry is stored, not added.
    t[i + cDigits] = low(carry);
  }
  NN_Assign(a, t, 2 * digits);
  clear(t, 2 * MAX_NN_DIGITS);
}

void NN_Div(NN_DIGIT* a, NN_DIGIT* b, const NN_DIGIT* c, unsigned int cDigits, const NN_DIGIT* d,
            unsigned int dDigits) {
  const unsigned int n = NN_Digits(d, dDigits);
  if (n == 0 || cDigits > kMaxDividendDigits || dDigits > MAX_NN_DIGITS) {
    if (a) clear(a, cDigits);
    clear(b, dDigits);
    return;
  }

  NN_DIGIT q[kMaxDividendDigits] = {};
  NN_DIGIT r[MAX_NN_DIGITS] = {};
  const unsigned int m = NN_Digits(c, cDigits);

  // A dividend with fewer digits than the divisor is itself the remainder, and q stays zero.
  if (m < n) {
    NN_Assign(r, c, m);
  } else if (n == 1) {
    NN_DOUBLE_DIGIT rest = 0;
    for (unsigned int i = m; i-- > 0;) {
      const NN_DOUBLE_DIGIT cur = (rest << NN_DIGIT_BITS) | c[i];
      // The remainder so far is below d[0], so this quotient fits in one digit.
      q[i] = static_cast<NN_DIGIT>(cur / d[0]);
      rest = cur % d[0];
    }
    r[0] = static_cast<NN_DIGIT>(rest);
  } else {
    // Long division (Knuth, algorithm D) on operands shifted so that the
    // divisor's top digit has its top bit set.
    const unsigned int shift = static_cast<unsigned int>(std::countl_zero(d[n - 1]));
    NN_DIGIT v[MAX_NN_DIGITS];
    NN_DIGIT u[kMaxDividendDigits + 1];
    // A zero shift is handled apart throughout, since the matching right shift by 32 would be
    // undefined. The divisor has at least two digits here, so v[n - 2] exists below.
    for (unsigned int i = n - 1; i > 0; --i) {
      v[i] = shift ? (d[i] << shift) | (d[i - 1] >> (NN_DIGIT_BITS - shift)) : d[i];
    }
    v[0] = d[0] << shift;
    // The extra top digit takes the bits the shift pushes out of the dividend.
    u[m] = shift ? c[m - 1] >> (NN_DIGIT_BITS - shift) : 0;
    for (unsigned int i = m - 1; i > 0; --i) {
      u[i] = shift ? (c[i] << shift) | (c[i - 1] >> (NN_DIGIT_BITS - shift)) : c[i];
    }
    u[0] = c[0] << shift;

    const NN_DOUBLE_DIGIT base = static_cast<NN_DOUBLE_DIGIT>(1) << NN_DIGIT_BITS;
    for (unsigned int j = m - n + 1; j-- > 0;) {
      const NN_DOUBLE_DIGIT top = (static_cast<NN_DOUBLE_DIGIT>(u[j + n]) << NN_DIGIT_BITS) | u[j + n - 1];
      // Estimates the quotient digit from the top two dividend digits. The loop then corrects it
      // with the next digit of each operand until it is at most one too large.
      NN_DOUBLE_DIGIT qhat = top / v[n - 1];
      NN_DOUBLE_DIGIT rhat = top % v[n - 1];
      while (qhat >= base || qhat * v[n - 2] > ((rhat << NN_DIGIT_BITS) | u[j + n - 2])) {
        --qhat;
        rhat += v[n - 1];
        // From here the comparison could no longer succeed, and shifting rhat up would overflow 64
        // bits.
        if (rhat >= base) break;
      }

      // u[j .. j+n] -= qhat * v
      std::int64_t borrow = 0;
      for (unsigned int i = 0; i < n; ++i) {
        const NN_DOUBLE_DIGIT p = qhat * v[i];
        const std::int64_t t = static_cast<std::int64_t>(u[i + j]) - borrow -
                               static_cast<std::int64_t>(p & 0xFFFFFFFFu);
        u[i + j] = static_cast<NN_DIGIT>(t);
        // The high half of the product moves on to the next digit, plus one if t went negative, as
        // the right shift then gives -1.
        borrow = static_cast<std::int64_t>(p >> NN_DIGIT_BITS) - (t >> NN_DIGIT_BITS);
      }
      const std::int64_t t = static_cast<std::int64_t>(u[j + n]) - borrow;
      u[j + n] = static_cast<NN_DIGIT>(t);

      q[j] = static_cast<NN_DIGIT>(qhat);
      if (t < 0) {
        // qhat was one too large: add the divisor back.
        --q[j];
        NN_DOUBLE_DIGIT carry = 0;
        for (unsigned int i = 0; i < n; ++i) {
          const NN_DOUBLE_DIGIT s = static_cast<NN_DOUBLE_DIGIT>(u[i + j]) + v[i] + carry;
          u[i + j] = low(s);
          carry = s >> NN_DIGIT_BITS;
        }
        // This carry cancels the borrow left in the top digit.
        u[j + n] += low(carry);
      }
    }

    for (unsigned int i = 0; i < n; ++i) {
      // Undoes the scaling. For the last digit u[n] is read; it is zero by now because the
      // remainder is below v.
      r[i] = shift ? (u[i] >> shift) | (u[i + 1] << (NN_DIGIT_BITS - shift)) : u[i];
    }
    clear(u, kMaxDividendDigits + 1);
    clear(v, MAX_NN_DIGITS);
  }

  if (a) NN_Assign(a, q, cDigits);
  NN_Assign(b, r, dDigits);
  clear(q, kMaxDividendDigits);
  clear(r, MAX_NN_DIGITS);
}

void NN_Mod(NN_DIGIT* a, const NN_DIGIT* b, unsigned int bDigits, const NN_DIGIT* c,
            unsigned int cDigits) {
  NN_Div(nullptr, a, b, bDigits, c, cDigits);
}

void NN_ModMult(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, const NN_DIGIT* d,
                unsigned int digits) {
  if (digits > MAX_NN_DIGITS) {
    clear(a, digits);
    return;
  }
  NN_DIGIT t[2 * MAX_NN_DIGITS];
  NN_Mult(t, b, c, digits);
  NN_Mod(a, t, 2 * digits, d, digits);
  clear(t, 2 * MAX_NN_DIGITS);
}

void NN_ModExp(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, unsigned int cDigits,
               const NN_DIGIT* d, unsigned int dDigits) {
  // Works with the modulus's significant digits, so d[n - 1] is not zero. A size above the limit
  // takes the same path as a zero modulus.
  const unsigned int n = dDigits <= MAX_NN_DIGITS ? NN_Digits(d, dDigits) : 0;
  if (n == 0) {
    clear(a, dDigits);
    return;
  }

  NN_DIGIT base[MAX_NN_DIGITS];
  NN_Mod(base, b, dDigits, d, n);
  NN_DIGIT result[MAX_NN_DIGITS] = {};
  const unsigned int cBits = NN_Bits(c, cDigits);
  if (cBits == 0) {
    // x^0 = 1, which is 0 modulo 1.
    NN_DIGIT one[MAX_NN_DIGITS] = {1};
    NN_Mod(result, one, n, d, n);
  } else if (d[0] & 1) {
    modExpMontgomery(result, base, c, cBits, d, n);
  } else {
    modExpPlain(result, base, c, cBits, d, n);
  }

  // Digits above n must be zeroed, as result fills only n. Nothing reads b, c or d after this, so
  // a may overlap them.
  NN_AssignZero(a, dDigits);
  NN_Assign(a, result, n);
  clear(base, MAX_NN_DIGITS);
  clear(result, MAX_NN_DIGITS);
}

int NN_Cmp(const NN_DIGIT* a, const NN_DIGIT* b, unsigned int digits) {
  // The most significant differing digit decides, so the scan runs from the top.
  for (unsigned int i = digits; i-- > 0;) {
    if (a[i] > b[i]) return 1;
    if (a[i] < b[i]) return -1;
  }
  return 0;
}

unsigned int NN_Digits(const NN_DIGIT* a, unsigned int digits) {
  while (digits > 0 && a[digits - 1] == 0) --digits;
  return digits;
}

unsigned int NN_Bits(const NN_DIGIT* a, unsigned int digits) {
  const unsigned int n = NN_Digits(a, digits);
  if (n == 0) return 0;
  // Full digits below the top one count 32 bits each: digits {5, 1} give 32 + 1 = 33.
  return (n - 1) * NN_DIGIT_BITS + static_cast<unsigned int>(std::bit_width(a[n - 1]));
}

}  // namespace server::crypto
