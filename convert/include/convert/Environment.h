#pragma once
// The settings the programs take from their environment (VALDRIM_BANCO, VALDRIM_SERVIDOR,
// ISC_PASSWORD, TARVO_PAGINA_DE_CODIGO, TARVO_ESPERA_DO_SERVIDOR), read as UTF-8 text on every
// system. On Windows the environment's own characters are UTF-16, and the narrow text the C
// runtime gives is the ANSI code page's, in which a path with accents ("C:\Farmácia São
// José\VALDRIM.FDB") becomes bytes that are no UTF-8 and a character it cannot hold is lost.
#include <optional>
#include <string>

namespace tarvo {

// The variable's value, or nullopt when it is not set (an empty value is a value).
std::optional<std::string> EnvironmentText(const char* name);

}  // namespace tarvo
