// Joins two CRC-32s without the bytes: the first run's CRC is carried over the second
// run's length by multiplying it by x^(8 * length) modulo the CRC polynomial, then the
// second CRC is added. The arithmetic is on bit-reflected polynomials, as the CRC itself.
#include <array>

#include "xlsx/raw_deflate.h"

namespace xlsx {

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320;  // x^32 + x^26 + ... + 1, reflected
constexpr uint32_t kOne = 0x80000000;         // the polynomial 1, reflected

// a * b modulo the polynomial.
constexpr uint32_t MultiplyModulo(uint32_t a, uint32_t b) {
  uint32_t product = 0;
  for (uint32_t bit = kOne; bit != 0; bit >>= 1) {
    if (a & bit) product ^= b;
    b = (b & 1) ? (b >> 1) ^ kPolynomial : b >> 1;  // b * x
  }
  return product;
}

// x^(2^k) modulo the polynomial, k = 0 .. 63.
constexpr std::array<uint32_t, 64> PowersOfX() {
  std::array<uint32_t, 64> powers{};
  powers[0] = kOne >> 1;  // x
  for (size_t k = 1; k < powers.size(); ++k)
    powers[k] = MultiplyModulo(powers[k - 1], powers[k - 1]);
  return powers;
}
constexpr std::array<uint32_t, 64> kPowersOfX = PowersOfX();

}  // namespace

uint32_t Crc32Combine(uint32_t first, uint32_t second, uint64_t second_size) {
  // x^(8 * size): the product of x^(2^k) over the set bits k of 8 * size.
  uint32_t shift = kOne;
  for (size_t k = 3; second_size != 0; second_size >>= 1, ++k) {
    if (second_size & 1) shift = MultiplyModulo(kPowersOfX[k], shift);
  }
  return MultiplyModulo(shift, first) ^ second;
}

}  // namespace xlsx
