#pragma once
#include <string>
#include <string_view>

// The ASCII digits of a text, in order. Only bytes '0'..'9' are kept, so it works on UTF-8,
// where no byte of a multi-byte character lies in that range, and as well on the stored bytes
// of a source table's text, whose code page has ASCII below 0x80 and no digits above.
std::string ExtraiNumero(std::string_view texto);

// Display formats built from a digit string. Positions past the end of the string contribute
// nothing; the separators are always there.
std::string FormataCep(std::string_view d);       // 12345-678
std::string FormataCpf(std::string_view d);       // 123.456.789-01
std::string FormataCnpj(std::string_view d);      // 12.345.678/0001-90
std::string FormataTelefone(std::string_view d);  // 8 digits: (35)3456-7890; else (12)3456-7890
