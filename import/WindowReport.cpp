/*
 * Builds the names, JSON text and operator messages of a run's report as plain strings; writing
 * the file and counting the attempts are left to the caller.
 */
#include "import/WindowReport.h"

#include "import/RunReport.h"

namespace tarvo {

std::string WindowReportStem(std::time_t when) {
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &when);
#else
  localtime_r(&when, &local);
#endif
  char stem[64];
  // Local time to the second, so two runs within one second get the same stem.
  std::strftime(stem, sizeof stem, "importacao-%Y%m%d-%H%M%S", &local);
  return stem;
}

std::string WindowReportName(const std::string& stem, int attempt) {
  // Attempt 1 gives "stem.json", attempt 2 "stem-2.json".
  return attempt <= 1 ? stem + ".json" : stem + "-" + std::to_string(attempt) + ".json";
}

std::string WindowReportText(const RunSummary& summary, const std::string& sourceFolder, const std::string& database) {
  // With `replace`, invalid UTF-8 in a text becomes U+FFFD; the default handler would throw and
  // lose the report.
  return RunReport(summary, sourceFolder, database, summary.error)
             .dump(2, ' ', false, nlohmann::json::error_handler_t::replace) +
         "\n";
}

std::string WindowReportWrittenLine(const std::string& shownPath) { return "Relatório desta execução: " + shownPath; }

std::string WindowReportFailedLine(const std::string& shownPath, const std::string& reason) {
  return "O relatório desta execução não pôde ser gravado em " + shownPath + ": " + reason;
}

std::string WithLastLine(const std::string& details, const std::string& line) {
  // Empty details get no leading blank line.
  return details.empty() ? line : details + "\n" + line;
}

}  // namespace tarvo
