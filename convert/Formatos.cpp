#include "convert/Formatos.h"

namespace {

// The digits of d laid into a mask: each '#' takes the next digit, when there is one left; every
// other character stands as it is. Digits beyond the mask's are left out.
std::string Masked(std::string_view d, std::string_view mask) {
  std::string text;
  text.reserve(mask.size());
  std::size_t next = 0;
  for (const char m : mask) {
    if (m != '#') text += m;
    else if (next < d.size()) text += d[next++];
  }
  return text;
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

std::string FormataCep(std::string_view d) { return Masked(d, "#####-###"); }

std::string FormataCpf(std::string_view d) { return Masked(d, "###.###.###-##"); }

std::string FormataCnpj(std::string_view d) { return Masked(d, "##.###.###/####-##"); }

// Eight digits are a local number: the region's code 35 goes before them.
std::string FormataTelefone(std::string_view d) { return Masked(d, d.size() == 8 ? "(35)####-####" : "(##)####-####"); }
