// Natural-number arithmetic on fixed-size arrays of 32-bit digits, least
// significant digit first, with room for a 1024-bit modulus and one spare
// digit. Every operation takes its sizes in digits; sizes above the limits
// given below are refused by zeroing the result.
#pragma once

#include <cstdint>

namespace server::crypto {

using NN_DIGIT = std::uint32_t;
using NN_DOUBLE_DIGIT = std::uint64_t;

inline constexpr unsigned int NN_DIGIT_BITS = 32;
inline constexpr unsigned int NN_DIGIT_LEN = NN_DIGIT_BITS / 8;
inline constexpr unsigned int MAX_RSA_MODULUS_BITS = 1024;
inline constexpr unsigned int MAX_RSA_MODULUS_LEN = (MAX_RSA_MODULUS_BITS + 7) / 8;
inline constexpr unsigned int MAX_NN_DIGITS =
    (MAX_RSA_MODULUS_LEN + NN_DIGIT_LEN - 1) / NN_DIGIT_LEN + 1;

// a (digits) = the big-endian byte string b (len bytes); bytes beyond the
// room of a are dropped from the top.
void NN_Decode(NN_DIGIT* a, unsigned int digits, const unsigned char* b, unsigned int len);
// The big-endian byte string a (exactly len bytes, leading zero bytes) = b.
void NN_Encode(unsigned char* a, unsigned int len, const NN_DIGIT* b, unsigned int digits);

void NN_Assign(NN_DIGIT* a, const NN_DIGIT* b, unsigned int digits);
void NN_AssignZero(NN_DIGIT* a, unsigned int digits);

// a (2 * digits) = b * c, digits <= MAX_NN_DIGITS. a may overlap b or c.
void NN_Mult(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, unsigned int digits);
// a (cDigits) = c / d, b (dDigits) = c mod d; a may be null when only the
// remainder is wanted. cDigits <= 2 * MAX_NN_DIGITS + 3, dDigits <=
// MAX_NN_DIGITS. A zero divisor gives zero for both.
void NN_Div(NN_DIGIT* a, NN_DIGIT* b, const NN_DIGIT* c, unsigned int cDigits, const NN_DIGIT* d,
            unsigned int dDigits);
// a (cDigits) = b mod c.
void NN_Mod(NN_DIGIT* a, const NN_DIGIT* b, unsigned int bDigits, const NN_DIGIT* c,
            unsigned int cDigits);
// a = b * c mod d, all of `digits` digits.
void NN_ModMult(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, const NN_DIGIT* d,
                unsigned int digits);
// a (dDigits) = b^c mod d, where b has dDigits digits and need not be
// reduced. dDigits <= MAX_NN_DIGITS; a zero modulus gives zero. An odd
// modulus takes Montgomery multiplication, an even one long division.
void NN_ModExp(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, unsigned int cDigits,
               const NN_DIGIT* d, unsigned int dDigits);

// Sign of a - b.
int NN_Cmp(const NN_DIGIT* a, const NN_DIGIT* b, unsigned int digits);
// Number of significant digits and bits.
unsigned int NN_Digits(const NN_DIGIT* a, unsigned int digits);
unsigned int NN_Bits(const NN_DIGIT* a, unsigned int digits);

}  // namespace server::crypto
