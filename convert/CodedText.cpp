#include "convert/CodedText.h"

#include <cstring>

#include "convert/Latin1.h"
#include "convert/Words.h"

void ByteCharacters::DeriveLatin1() {
  for (std::size_t b = 0; b < utf8.size(); ++b) {
    const Utf8Char& c = utf8[b];
    if (Utf8ToLatin1(std::string_view(c.bytes, c.length), &latin1[b], 1) != 1) latin1[b] = '?';
  }
}

void CodedText::AppendUtf8(std::string& out) const {
  if (IsAscii(bytes_)) {
    out.append(bytes_);
    return;
  }
  // Converted through a buffer on the stack, so that a field's text (at most 255 bytes, at
  // most four bytes of UTF-8 each) reaches `out` in one append: one allocation of the size
  // it needs. Longer texts go in as many appends as they fill buffers.
  char buffer[1024];
  std::size_t used = 0;
  const char* p = bytes_.data();
  const char* const end = p + bytes_.size();
  while (p != end) {
    if (end - p >= 8 && used + 8 <= sizeof buffer) {
      const std::uint64_t word = words::Load(p);
      if ((word & words::kTopBits) == 0) {  // eight ASCII bytes, copied as they are
        std::memcpy(buffer + used, &word, sizeof word);
        used += 8;
        p += 8;
        continue;
      }
    }
    if (used + 4 > sizeof buffer) {
      out.append(buffer, used);
      used = 0;
    }
    const ByteCharacters::Utf8Char& entry = characters_->utf8[static_cast<unsigned char>(*p++)];
    std::memcpy(buffer + used, entry.bytes, sizeof entry.bytes);
    used += entry.length;
  }
  out.append(buffer, used);
}

CodedText CodedText::TrimmedRight() const {
  std::string_view b = bytes_;
  while (!b.empty() && static_cast<unsigned char>(characters_->latin1[static_cast<unsigned char>(b.back())]) <= ' ')
    b.remove_suffix(1);
  CodedText t = *this;
  t.bytes_ = b;
  return t;
}

std::size_t CodedText::ToLatin1(char* out, std::size_t capacity) const {
  const std::size_t n = bytes_.size() < capacity ? bytes_.size() : capacity;
  const char* in = bytes_.data();
  std::size_t i = 0;
  while (i < n) {
    // ASCII is itself in both: runs of it go across eight bytes at a time.
    if (i + 8 <= n) {
      const std::uint64_t word = words::Load(in + i);
      const std::uint64_t nonAscii = word & words::kTopBits;
      if (nonAscii == 0) {
        std::memcpy(out + i, &word, sizeof word);
        i += 8;
        continue;
      }
      for (int k = words::BytesBefore(nonAscii); k > 0; --k, ++i) out[i] = in[i];
    }
    out[i] = characters_->latin1[static_cast<unsigned char>(in[i])];
    ++i;
  }
  return n;
}

bool IsAscii(std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  for (; left >= 8; p += 8, left -= 8) {
    if ((words::Load(p) & words::kTopBits) != 0) return false;
  }
  for (; left > 0; ++p, --left) {
    if (static_cast<unsigned char>(*p) >= 0x80) return false;
  }
  return true;
}
