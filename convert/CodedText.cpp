#include "convert/CodedText.h"

#include "convert/Blanks.h"
#include "convert/Latin1.h"
#include "convert/Words.h"

void ByteCharacters::DeriveLatin1() {
  for (std::size_t b = 0; b < utf8.size(); ++b) {
    const Utf8Char& c = utf8[b];
    if (Utf8ToLatin1(std::string_view(c.bytes, c.length), &latin1[b], 1) != 1) latin1[b] = '?';
  }
}

void CodedText::AppendUtf8(std::string& out) const {
  std::size_t i = words::AsciiPrefix(bytes_.data(), bytes_.size());
  if (i == bytes_.size()) {
    out.append(bytes_);
    return;
  }
  // Room for the longest form of every byte, so that the text costs one allocation at most.
  out.reserve(out.size() + bytes_.size() * sizeof(ByteCharacters::Utf8Char::bytes));
  out.append(bytes_.data(), i);
  while (i < bytes_.size()) {
    const ByteCharacters::Utf8Char& c = characters_->utf8[static_cast<unsigned char>(bytes_[i++])];
    out.append(c.bytes, c.length);
    const std::size_t ascii = words::AsciiPrefix(bytes_.data() + i, bytes_.size() - i);
    out.append(bytes_.data() + i, ascii);
    i += ascii;
  }
}

CodedText CodedText::TrimmedRight() const {
  std::string_view b = bytes_;
  while (!b.empty() && tarvo::IsBlank(characters_->latin1[static_cast<unsigned char>(b.back())]))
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
    // ASCII is itself in both: runs of it are copied as they are.
    i += words::CopyAsciiPrefix(in + i, out + i, n - i);
    if (i == n) break;
    out[i] = characters_->latin1[static_cast<unsigned char>(in[i])];
    ++i;
  }
  return n;
}

bool IsAscii(std::string_view bytes) { return words::AsciiPrefix(bytes.data(), bytes.size()) == bytes.size(); }
