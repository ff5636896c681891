#pragma once
// The programs' exit statuses: what a script that ran the import learns of what became of the
// database, and what one that compared a store with the database (--conferir) learns of what
// the database holds. The console program's help (and so its manual page), the guide and the
// Windows read-me give these very tables, line for line.
#include <string>

namespace tarvo {

inline constexpr int kExitSucceeded = 0;   // also a dry run that went to its end
inline constexpr int kExitReportLost = 1;  // the console's: written, but its report could not be
inline constexpr int kExitUnchanged = 2;   // every failure and interrupt: the import is one transaction
inline constexpr int kExitInDoubt = 3;     // the commit's answer was lost and could not be settled
// A comparison (--conferir) that could not be made; its other outcomes take the statuses above
// (the import in full, the database as before, something else).
inline constexpr int kExitCheckFailed = 4;

struct ExitStatusMeaning {
  int status;
  const char* text;
};

// One line each, short enough for an 80-column terminal after its number.
inline constexpr ExitStatusMeaning kExitStatuses[] = {
    {kExitSucceeded, "a importação foi gravada, ou a simulação foi até o fim"},
    {kExitReportLost, "a importação foi gravada, mas o resumo (--resumo) não pôde ser gravado"},
    {kExitUnchanged, "nada foi alterado no banco de dados: erro, interrupção ou uso errado"},
    {kExitInDoubt, "não foi possível saber se a importação foi gravada (veja a mensagem)"},
};

// The statuses of a comparison (--conferir), which changes nothing.
inline constexpr ExitStatusMeaning kCheckStatuses[] = {
    {kExitSucceeded, "o banco tem a importação inteira da PASTA"},
    {kExitUnchanged, "o banco está como antes da importação (com --anterior e o seu resumo)"},
    {kExitInDoubt, "o banco tem outra coisa"},
    {kExitCheckFailed, "não foi possível conferir (veja a mensagem)"},
};

// A table as the help and the read-me write it: "  N  text" a line.
template <std::size_t N>
std::string ExitStatusLines(const ExitStatusMeaning (&table)[N]) {
  std::string lines;
  for (const ExitStatusMeaning& line : table) {
    if (!lines.empty()) lines += '\n';
    lines += "  " + std::to_string(line.status) + "  " + line.text;
  }
  return lines;
}

}  // namespace tarvo
