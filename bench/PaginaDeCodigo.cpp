// The code page guess over the store tables of the tests' fixture (tests/support/dbf/StoreTexts):
// each table written in CP850, CP860, CP1252 and UTF-8 and read through the reader in each. Prints
// one line per misreading and the totals: misreadings with three differing texts or more, told with
// a page that reads the table right; readings right, told anything.
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "support/dbf/StoreTexts.h"

int main() {
  namespace fs = std::filesystem;
  const fs::path folder =
      fs::temp_directory_path() / ("bench-pagina-de-codigo-" + std::to_string(std::random_device{}()));
  fs::create_directories(folder);
  int right = 0, rightTold = 0, misread = 0, misreadTold = 0, misreadToldRight = 0;
  int evident = 0, evidentToldRight = 0, mixedTold = 0;
  std::printf("%-26s %-7s %-7s %6s %9s  %s\n", "tabela", "gravada", "lida", "textos", "diferem", "sugestão");
  for (const tarvo::test::StoreTextTable& table : tarvo::test::StoreTextTables()) {
    for (const char* stored : tarvo::test::kStoreCodePages) {
      for (const char* read : tarvo::test::kStoreCodePages) {
        const tarvo::test::StoreTextReading r = tarvo::test::ReadStoreTextTable(folder, table, stored, read);
        const bool told = r.verdict.suggested != nullptr;
        if (r.verdict.Mixed()) ++mixedTold;
        if (r.differing == 0) {
          ++right;
          rightTold += told;
          if (!told) continue;
        } else {
          ++misread;
          misreadTold += told;
          misreadToldRight += told && r.suggestedReadsRight;
          if (r.differing >= 3) {
            ++evident;
            evidentToldRight += told && r.suggestedReadsRight;
          }
        }
        std::printf("%-26s %-7s %-7s %6lld %9lld  %s%s\n", table.name.c_str(), stored, read,
                    static_cast<long long>(r.texts), static_cast<long long>(r.differing),
                    told ? r.verdict.suggested : "-", told && !r.suggestedReadsRight ? " (errada)" : "");
      }
    }
  }
  fs::remove_all(folder);
  std::printf("\nleituras certas: %d, avisadas: %d\n", right, rightTold);
  std::printf("leituras erradas: %d, avisadas: %d (%d com uma página que lê a tabela certo)\n", misread, misreadTold,
              misreadToldRight);
  std::printf("leituras erradas com 3 ou mais textos diferentes: %d, avisadas com uma página certa: %d\n", evident,
              evidentToldRight);
  std::printf("tabelas ditas de duas páginas: %d\n", mixedTold);
  return evident == evidentToldRight && rightTold == 0 ? 0 : 1;
}
