/*
 * Reads a line once from left to right and gives up with 0 at the first character or digit that
 * breaks the form.
 */
#include "programs/pathsolid/route.hpp"

std::int16_t RouteValue(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  const bool hex = i < line.size() && line[i] == '$';
  if (hex) ++i;
  if (i == line.size()) return 0;

  // Decimal must fit a signed 32-bit number; hexadecimal is a 32-bit pattern.
  const std::uint64_t limit = hex ? 0xFFFFFFFFull : negative ? 2147483648ull : 2147483647ull;
  std::uint64_t value = 0;
  for (; i < line.size(); ++i) {
    const char c = line[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return 0;
    }
    value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    // Checked after each digit, so the next multiplication starts below 2^32 and cannot overflow
    // 64 bits.
    if (value > limit) return 0;
  }
  // -5 is held as 2^64 - 5, whose low 16 bits, 0xFFFB, read as -5 again; 40000 becomes -25536.
  if (negative) value = 0 - value;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}
