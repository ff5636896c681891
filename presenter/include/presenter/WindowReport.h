#pragma once
// The report that the import window keeps of every run it makes: the run's JSON report (the
// console's --resumo), one file per run in the folder "relatorios" of the user's application
// data folder, named by the date and time the run ended; the last line of the details of the
// box that ends the run says where it went. Each window's toolkit finds the folder; the
// presenter writes the file.
#include <ctime>
#include <string>

#include "import/RunReport.h"
#include "import/RunSummary.h"

namespace tarvo {

// The name of the report of a run that ended at `when` (local time), without its ending:
// "importacao-20261217-203000".
std::string WindowReportStem(std::time_t when);
// The file's name: "<stem>.json" for the first try, "<stem>-<n>.json" when the names before
// it are taken (n from 2), so that a run never replaces the report of another.
std::string WindowReportName(const std::string& stem, int attempt);

// The report's text: the JSON report, indented by two, ending with a line break; a byte that
// is not UTF-8 is replaced.
std::string WindowReportText(const RunSummary& summary, const std::string& sourceFolder, const std::string& database);

// The line that ends the box's details: where the report went (`shownPath` as the system
// writes paths), or why it could not be written there.
std::string WindowReportWrittenLine(const std::string& shownPath);
std::string WindowReportFailedLine(const std::string& shownPath, const std::string& reason);

// Writes the report of the run `summary` tells of into `folder` (UTF-8; made when missing),
// under a name no other report has, whole or not at all (a temporary file beside it, renamed
// once written), and returns the line that ends the box's details. When the run left products
// out or cut texts, the spreadsheet of them goes beside it (RejectSheetPath), and the line
// before the last names it. On Linux the files and the folder are their owner's alone.
std::string WriteWindowReport(const std::string& folder, const RunSummary& summary, const std::string& sourceFolder,
                              const std::string& database);

// `details` with `line` as its last line.
std::string WithLastLine(const std::string& details, const std::string& line);

}  // namespace tarvo
