#include "import/RunReport.h"

#include "import/ExitStatus.h"

namespace tarvo {

int ExitStatusOf(const RunSummary& summary) {
  switch (summary.outcome) {
    case RunOutcome::Succeeded:
      return kExitSucceeded;
    case RunOutcome::InDoubt:
      return kExitInDoubt;
    case RunOutcome::NotRun:
    case RunOutcome::Cancelled:
    case RunOutcome::FailedUnchanged:
    case RunOutcome::Interrupted:
      return kExitUnchanged;
  }
  return kExitUnchanged;
}

bool DatabaseChanged(const RunSummary& summary) { return !summary.dryRun && summary.changed; }

const char* ResultName(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::Succeeded:
      return "success";
    case RunOutcome::Cancelled:
      return "cancelled";
    case RunOutcome::FailedUnchanged:
      return "failed_unchanged";
    case RunOutcome::Interrupted:
      return "interrupted";
    case RunOutcome::InDoubt:
      return "in_doubt";
    case RunOutcome::NotRun:
      return "not_run";
  }
  return "not_run";
}

nlohmann::ordered_json RunReport(const RunSummary& summary, const std::string& sourceFolder,
                                 const std::string& database, const std::string& error) {
  using json = nlohmann::ordered_json;
  json report;
  report["dry_run"] = summary.dryRun;
  report["result"] = ResultName(summary.outcome);
  report["exit_status"] = ExitStatusOf(summary);
  if (summary.outcome != RunOutcome::Succeeded) report["error"] = error;
  report["source_folder"] = sourceFolder;
  report["database"] = database;
  report["backup_file"] = summary.backupFile.empty() ? json(nullptr) : json(summary.backupFile);
  json steps = json::array();
  for (const StepSummary& step : summary.steps) {
    steps.push_back({{"name", step.name},
                     {"read", step.read},
                     {"written", step.written},
                     {"dropped", step.dropped},
                     {"skipped", step.skipped},
                     {"cut", step.cut},
                     {"seconds", step.seconds}});
    if (!step.codePageGuess.empty()) steps.back()["code_page_guess"] = step.codePageGuess;
    if (!step.readingNotes.empty()) steps.back()["reading_notes"] = step.readingNotes;
  }
  report["steps"] = std::move(steps);
  json generators = json::object();
  for (const auto& [generator, value] : summary.generators) generators[generator] = value;
  report["generators"] = std::move(generators);
  json dropped = json::array();
  for (const DroppedProduct& product : summary.droppedProducts)
    dropped.push_back({{"codigo", product.codigo}, {"error", product.error}});
  report["dropped_products"] = std::move(dropped);
  report["cut_texts_total"] = CutTextCount(summary);
  json cut = json::array();
  for (const CutText& c : summary.cutTexts)
    cut.push_back(
        {{"table", c.table}, {"codigo", c.key}, {"column", c.column}, {"length", c.length}, {"kept", c.kept}});
  report["cut_texts"] = std::move(cut);
  report["odd_texts_total"] = OddTextCount(summary);
  json odd = json::array();
  for (const OddText& o : summary.oddTexts)
    odd.push_back({{"table", o.table}, {"record", o.record}, {"field", o.field}, {"text", o.text}});
  report["odd_texts"] = std::move(odd);
  return report;
}

}  // namespace tarvo
