#pragma once
// Texts looked at eight bytes at a time: the reader's blank, trim, NUL and ASCII scans and
// the writer's Latin-1 conversion go through their long runs of plain bytes a word at a time
// and only look at single bytes where something happens.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarvo::words {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ull;
inline constexpr std::uint64_t kTopBits = 0x8080808080808080ull;
inline constexpr std::uint64_t kSpaces = 0x2020202020202020ull;

// The eight bytes at `p`, in memory order whatever the machine's byte order.
inline std::uint64_t Load(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The top bit of each byte of `word` that is 0; the other bits clear.
inline std::uint64_t ZeroBytes(std::uint64_t word) {
  const std::uint64_t low = kTopBits - kOnes;  // 0x7F in every byte
  return ~(((word & low) + low) | word) & kTopBits;
}

// How many bytes come, in memory order, before the first byte marked in `marks` (a word
// whose marked bytes have their top bit set and the others are 0; not 0 itself).
inline int BytesBefore(std::uint64_t marks) {
  if constexpr (std::endian::native == std::endian::little) return std::countr_zero(marks) / 8;
  else return std::countl_zero(marks) / 8;
}

// How many of the n bytes at `p` come before the first that is not ASCII (below 0x80).
inline std::size_t AsciiPrefix(const char* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const std::uint64_t nonAscii = Load(p + i) & kTopBits;
    if (nonAscii != 0) return i + static_cast<std::size_t>(BytesBefore(nonAscii));
  }
  while (i < n && static_cast<unsigned char>(p[i]) < 0x80) ++i;
  return i;
}

// Copies to `out` the bytes that AsciiPrefix(in, n) counts, eight at a time, and returns how
// many. A run that ends with the n bytes is finished with one word that overlaps the last
// whole one.
inline std::size_t CopyAsciiPrefix(const char* in, char* out, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const std::uint64_t word = Load(in + i);
    const std::uint64_t nonAscii = word & kTopBits;
    if (nonAscii != 0) {
      n = i + static_cast<std::size_t>(BytesBefore(nonAscii));
      break;
    }
    std::memcpy(out + i, &word, sizeof word);
  }
  if (i < n && n >= 8) {
    // The bytes before i are ASCII and copied already.
    const std::uint64_t word = Load(in + n - 8);
    if ((word & kTopBits) == 0) {
      std::memcpy(out + n - 8, &word, sizeof word);
      return n;
    }
  }
  for (; i < n && static_cast<unsigned char>(in[i]) < 0x80; ++i) out[i] = in[i];
  return i;
}

// How many bytes come, in memory order, after the last byte of `word` that is not 0 (`word`
// not 0 itself).
inline int BytesAfterLast(std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) return std::countl_zero(word) / 8;
  else return std::countr_zero(word) / 8;
}

}  // namespace tarvo::words
