#include "presenter/WindowReport.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "convert/PathText.h"
#include "import/RejectSheet.h"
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
  std::strftime(stem, sizeof stem, "importacao-%Y%m%d-%H%M%S", &local);
  return stem;
}

std::string WindowReportName(const std::string& stem, int attempt) {
  return attempt <= 1 ? stem + ".json" : stem + "-" + std::to_string(attempt) + ".json";
}

std::string WindowReportText(const RunSummary& summary, const std::string& sourceFolder, const std::string& database) {
  return RunReport(summary, sourceFolder, database, summary.error)
             .dump(2, ' ', false, nlohmann::json::error_handler_t::replace) +
         "\n";
}

std::string WindowReportWrittenLine(const std::string& shownPath) { return "Relatório desta execução: " + shownPath; }

std::string WindowReportFailedLine(const std::string& shownPath, const std::string& reason) {
  return "O relatório desta execução não pôde ser gravado em " + shownPath + ": " + reason;
}

namespace {

// The store's clients' names, CPFs, addresses and telephones are personal data: on Linux the
// reports and their folder are their owner's alone (on Windows the user's application data
// folder is already the user's own).
void OwnerOnly(const std::filesystem::path& path, std::filesystem::perms perms) {
#ifndef _WIN32
  std::error_code ignored;
  std::filesystem::permissions(path, perms, ignored);
#else
  (void)path;
  (void)perms;
#endif
}

// Writes `text` to a temporary file beside `path` and renames it to `path` once whole, so that
// no report is ever left cut short; the system's reason when any of it fails.
std::error_code WriteWhole(const std::filesystem::path& path, const std::string& text) {
  std::error_code error;
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  {
    errno = 0;
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return std::error_code(errno != 0 ? errno : EACCES, std::generic_category());
    // Before a byte of it is written.
    OwnerOnly(temporary, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) error = std::make_error_code(std::errc::io_error);
  }
  if (!error) std::filesystem::rename(temporary, path, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
  }
  return error;
}

}  // namespace

std::string WriteWindowReport(const std::string& folder, const RunSummary& summary, const std::string& sourceFolder,
                              const std::string& database) {
  namespace fs = std::filesystem;
  const fs::path base = PathFromText(folder);
  const std::string stem = WindowReportStem(std::time(nullptr));
  fs::path path;
  std::error_code error;
  const auto sheetOf = [](const fs::path& report) { return PathFromText(RejectSheetPath(PathText(report))); };
  for (int attempt = 1; attempt == 1 || fs::exists(path, error) || fs::exists(sheetOf(path), error); ++attempt)
    path = base / WindowReportName(stem, attempt);
  const std::string shown = PathText(fs::path(path).make_preferred());

  fs::create_directories(base, error);  // a folder that cannot be made fails the write
  OwnerOnly(base, fs::perms::owner_all);
  // Beside the report, when the run left something out or cut a text, the spreadsheet of them.
  std::string lines;
  if (!summary.droppedProducts.empty() || !summary.cutTexts.empty()) {
    const fs::path sheet = sheetOf(path);
    const std::string sheetShown = PathText(fs::path(sheet).make_preferred());
    const std::error_code sheetError = WriteWhole(sheet, RejectSheetText(summary));
    lines = sheetError ? "A planilha dos produtos não importados e dos textos cortados não pôde ser gravada em " +
                             sheetShown + ": " + sheetError.message() + "\n"
                       : RejectSheetLine(sheetShown) + "\n";
  }
  error = WriteWhole(path, WindowReportText(summary, sourceFolder, database));
  return lines + (error ? WindowReportFailedLine(shown, error.message()) : WindowReportWrittenLine(shown));
}

std::string WithLastLine(const std::string& details, const std::string& line) {
  return details.empty() ? line : details + "\n" + line;
}

}  // namespace tarvo
