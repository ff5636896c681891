#pragma once
// The JSON report of a run: how it ended, what each step read and wrote, the values given to
// the key generators and the products left out. The console program writes it where --resumo
// says; the window writes one for every run to the user's application data folder. It lives
// here, below both front ends, so that both write the very same report.
#include <nlohmann/json.hpp>
#include <string>

#include "import/ImportRun.h"

namespace tarvo {

// Where the windows keep the report of every run: this folder under the user's application data
// folder (~/.local/share on Linux, %APPDATA% on Windows). Its own name, not the program's
// application title, which is spelt otherwise ("Importacaotarvo").
inline constexpr const char* kRunReportsFolder = "ImportacaoTarvo/relatorios";

// The exit status of the program for a run (import/ExitStatus.h): kExitSucceeded (also when
// the commit's answer was lost and the database, read again, holds the import in full),
// kExitUnchanged or kExitInDoubt (kExitReportLost is the console's, which writes the report).
// For a comparison: kExitSucceeded the database holds the import in full, kExitUnchanged what
// it held before the report's run, kExitInDoubt something else, kExitCheckFailed none could be
// made.
int ExitStatusOf(const RunSummary& summary);

// Whether the run left the database changed: the import was committed (never by a dry run).
bool DatabaseChanged(const RunSummary& summary);

// "success", "cancelled", "failed_unchanged", "interrupted", "in_doubt" ("not_run" before a run).
const char* ResultName(RunOutcome outcome);

// The report of a run. `error` is the failure's text (the summary's, or why no password was given).
nlohmann::ordered_json RunReport(const RunSummary& summary, const std::string& sourceFolder,
                                 const std::string& database, const std::string& error);

// What a run's report says the database held before that run; nothing known when the report
// does not say it (an older report, a run that ended before it read the database).
TargetContents ContentsBeforeIn(const nlohmann::json& report);

}  // namespace tarvo
