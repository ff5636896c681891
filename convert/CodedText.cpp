/*
 * Turns text held as raw bytes into UTF-8 or Latin-1, and measures and trims it. Each conversion
 * takes one of two paths: UTF-8 text is decoded sequence by sequence, while code page text maps
 * byte by byte through the tables of ByteCharacters. DeriveLatin1 must run once utf8 is filled,
 * before trimming or Latin-1 output reads latin1.
 */
#include "convert/CodedText.h"

#include "convert/Blanks.h"
#include "convert/Latin1.h"
#include "convert/Utf8.h"
#include "convert/Words.h"

namespace tarvo {

// A character that does not convert to exactly one Latin-1 byte becomes '?', so each table entry
// stays one byte.
void ByteCharacters::DeriveLatin1() {
  for (std::size_t b = 0; b < utf8.size(); ++b) {
    const Utf8Char& c = utf8[b];
    if (Utf8ToLatin1(std::string_view(c.bytes, c.length), &latin1[b], 1) != 1) latin1[b] = '?';
  }
}

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

void CodedText::AppendUtf8(std::string& out) const {
  if (characters_ && characters_->isUtf8) {
    for (std::size_t i = 0; i < bytes_.size();) {
      // Length 0 marks a malformed sequence: one byte is skipped and U+FFFD written, so the loop
      // still advances.
      const std::size_t n = tarvo::DecodeUtf8At(bytes_, i).length;
      if (n == 0) {
        out += kReplacement;
        ++i;
      } else {
        out.append(bytes_.data() + i, n);
        i += n;
      }
    }
    return;
  }
  std::size_t i = words::AsciiPrefix(bytes_.data(), bytes_.size());
  if (i == bytes_.size()) {
    out.append(bytes_);
    return;
  }
  // Room for the longest form of every byte, so that the text costs one allocation at most.
  out.reserve(out.size() + bytes_.size() * sizeof(ByteCharacters::Utf8Char::bytes));
  out.append(bytes_.data(), i);
  // Here bytes_[i] is not ASCII, because the prefix stopped at it; each pass maps that byte, then
  // copies the ASCII run behind it.
  while (i < bytes_.size()) {
    const ByteCharacters::Utf8Char& c = characters_->utf8[static_cast<unsigned char>(bytes_[i++])];
    out.append(c.bytes, c.length);
    const std::size_t ascii = words::AsciiPrefix(bytes_.data() + i, bytes_.size() - i);
    out.append(bytes_.data() + i, ascii);
    i += ascii;
  }
}

std::size_t CodedText::Length() const {
  if (!characters_ || !characters_->isUtf8) return bytes_.size();
  std::size_t count = 0;
  for (std::size_t i = 0; i < bytes_.size(); ++count) {
    const std::size_t n = tarvo::DecodeUtf8At(bytes_, i).length;
    // A malformed byte counts as one character, matching the single replacement AppendUtf8 writes
    // for it.
    i += n == 0 ? 1 : n;
  }
  return count;
}

CodedText CodedText::TrimmedRight() const {
  std::string_view b = bytes_;
  if (characters_ && characters_->isUtf8) {
    // In UTF-8 only ASCII bytes are blanks or controls.
    while (!b.empty() && static_cast<unsigned char>(b.back()) <= ' ') b.remove_suffix(1);
    CodedText t = *this;
    t.bytes_ = b;
    return t;
  }
  while (!b.empty() && tarvo::IsBlank(characters_->latin1[static_cast<unsigned char>(b.back())])) b.remove_suffix(1);
  CodedText t = *this;
  t.bytes_ = b;
  return t;
}

std::size_t CodedText::ToLatin1(char* out, std::size_t capacity) const {
  if (characters_ && characters_->isUtf8) return Utf8ToLatin1(Utf8(), out, capacity);
  // One byte in gives one byte out, so cutting at capacity never splits a character. No terminator
  // is written.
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

}  // namespace tarvo
