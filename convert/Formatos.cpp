#include "convert/Formatos.h"

#include <algorithm>

namespace {

// Digits `from` to `to` (1-based, inclusive) of d; positions past its end contribute nothing.
std::string_view Digits(std::string_view d, std::size_t from, std::size_t to) {
  if (from > d.size()) return {};
  return d.substr(from - 1, std::min(to, d.size()) - from + 1);
}

}  // namespace

std::string ExtraiNumero(std::string_view texto) {
  // The digits of a field's text, gathered on the stack: the string is made once, in place
  // when they are few, as those of a phone, a postal code or a tax number are.
  char stack[64];
  std::string heap;
  char* digits = stack;
  if (texto.size() > sizeof stack) {
    heap.resize(texto.size());
    digits = heap.data();
  }
  std::size_t n = 0;
  for (const char c : texto) {
    digits[n] = c;
    n += static_cast<unsigned char>(c - '0') <= 9;
  }
  if (digits == stack) return std::string(stack, n);
  heap.resize(n);
  return heap;
}

std::string FormataCep(std::string_view d) {
  std::string text(Digits(d, 1, 5));
  text += '-';
  text += Digits(d, 6, 8);
  return text;
}

std::string FormataCpf(std::string_view d) {
  std::string text(Digits(d, 1, 3));
  text += '.';
  text += Digits(d, 4, 6);
  text += '.';
  text += Digits(d, 7, 9);
  text += '-';
  text += Digits(d, 10, 11);
  return text;
}

std::string FormataCnpj(std::string_view d) {
  std::string text(Digits(d, 1, 2));
  text += '.';
  text += Digits(d, 3, 5);
  text += '.';
  text += Digits(d, 6, 8);
  text += '/';
  text += Digits(d, 9, 12);
  text += '-';
  text += Digits(d, 13, 14);
  return text;
}

std::string FormataTelefone(std::string_view d) {
  if (d.size() == 8) {
    std::string text = "(35)";
    text += Digits(d, 1, 4);
    text += '-';
    text += Digits(d, 5, 8);
    return text;
  }
  std::string text = "(";
  text += Digits(d, 1, 2);
  text += ')';
  text += Digits(d, 3, 6);
  text += '-';
  text += Digits(d, 7, 10);
  return text;
}
