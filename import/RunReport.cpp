/*
 * Turns a finished run's summary into what other programs read: a process exit status and a JSON
 * report. RunReport builds the document from the summary and takes its result name and exit status
 * from the same functions callers can use directly, so they agree. ContentsBeforeIn goes the other
 * way, recovering from a saved report what the database held before that run, so a later check can
 * compare against it.
 */
#include "import/RunReport.h"

#include "import/ExitStatus.h"

namespace tarvo {

namespace {

// Gives nullptr when there is no verdict; callers must test for it and write a JSON null, since a
// null pointer cannot become a JSON string.
const char* VerdictName(CheckVerdict verdict) {
  switch (verdict) {
    case CheckVerdict::ImportInFull:
      return "import_in_full";
    case CheckVerdict::AsBefore:
      return "as_before";
    case CheckVerdict::SomethingElse:
      return "something_else";
    case CheckVerdict::None:
      break;
  }
  return nullptr;
}

// ContentsBeforeIn reads this layout back, so a key renamed here must be renamed there too. Tables
// and generators are keyed by name, and a repeated name would overwrite the earlier entry.
nlohmann::ordered_json ContentsJson(const TargetContents& contents) {
  using json = nlohmann::ordered_json;
  json tables = json::object();
  for (const TableContents& t : contents.tables) tables[t.table] = {{"rows", t.rows}, {"keys", t.keys}};
  json generators = json::object();
  for (const GeneratorState& g : contents.generators)
    generators[g.generator] = {{"table", g.table}, {"value", g.value}, {"largest_key", g.largestKey}};
  return {{"tables", std::move(tables)}, {"generators", std::move(generators)}};
}

}  // namespace

// A check is judged by its verdict alone and the outcome is ignored; a check without a verdict
// counts as failed. For an import, success gives the same status whether or not products were
// dropped, and also for a dry run.
int ExitStatusOf(const RunSummary& summary) {
  if (summary.checking) {
    switch (summary.check) {
      case CheckVerdict::ImportInFull:
        return kExitSucceeded;
      case CheckVerdict::AsBefore:
        return kExitUnchanged;
      case CheckVerdict::SomethingElse:
        return kExitInDoubt;
      case CheckVerdict::None:
        break;
    }
    return kExitCheckFailed;
  }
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

// A dry run never counts as a change, even if the summary's changed flag is set.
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
  // The ordered JSON type keeps keys in insertion order, so the order of the statements below is
  // the order in the report.
  json report;
  report["dry_run"] = summary.dryRun;
  report["result"] = ResultName(summary.outcome);
  report["exit_status"] = ExitStatusOf(summary);
  // Present for every outcome but success, so a cancelled or interrupted run carries it too.
  if (summary.outcome != RunOutcome::Succeeded) report["error"] = error;
  report["source_folder"] = sourceFolder;
  report["database"] = database;
  report["backup_file"] = summary.backupFile.empty() ? json(nullptr) : json(summary.backupFile);
  if (summary.backupOpenToOthers) report["backup_readable_by_others"] = true;
  json steps = json::array();
  for (const StepSummary& step : summary.steps) {
    steps.push_back({{"name", step.name},
                     {"read", step.read},
                     {"written", step.written},
                     {"dropped", step.dropped},
                     {"skipped", step.skipped},
                     {"cut", step.cut},
                     {"seconds", step.seconds}});
    // This key and the next are left out when there is nothing to tell, so a reader must not
    // expect them in each step.
    if (!step.readingNotes.empty()) steps.back()["reading_notes"] = step.readingNotes;
    if (step.discountRows != 0) steps.back()["discount_rows"] = step.discountRows;
  }
  report["steps"] = std::move(steps);
  json codePages = json::array();
  for (const TableCodePage& t : summary.codePages) {
    const char* by = t.by == TableCodePage::By::Setting     ? "setting"
                     : t.by == TableCodePage::By::Operator  ? "operator"
                     : t.by == TableCodePage::By::NotChosen ? "not_chosen"
                                                            : "file";
    codePages.push_back({{"table", t.table},
                         {"page", t.page.empty() ? json(nullptr) : json(t.page)},
                         {"by", by},
                         {"suggested", t.suggested.empty() ? json(nullptr) : json(t.suggested)}});
    if (!t.filePage.empty()) codePages.back()["file_page"] = t.filePage;
  }
  report["code_pages"] = std::move(codePages);
  json generators = json::object();
  for (const auto& [generator, value] : summary.generators) generators[generator] = value;
  report["generators"] = std::move(generators);
  json dropped = json::array();
  for (const DroppedProduct& product : summary.droppedProducts)
    dropped.push_back({{"codigo", product.codigo}, {"reason", product.reason}, {"error", product.error}});
  report["dropped_products"] = std::move(dropped);
  // The total is summed from the steps, while the list below stops at kListedCutTexts entries, so
  // a reader must take the count from here and not from the list's length.
  report["cut_texts_total"] = CutTextCount(summary);
  json cut = json::array();
  for (std::size_t i = 0; i < summary.cutTexts.size() && i < kListedCutTexts; ++i) {
    const CutText& c = summary.cutTexts[i];
    cut.push_back(
        {{"table", c.table}, {"codigo", c.key}, {"column", c.column}, {"length", c.length}, {"kept", c.kept}});
  }
  report["cut_texts"] = std::move(cut);
  report["odd_texts_total"] = OddTextCount(summary);
  json odd = json::array();
  for (const OddText& o : summary.oddTexts)
    odd.push_back({{"table", o.table}, {"record", o.record}, {"field", o.field}, {"text", o.text}});
  report["odd_texts"] = std::move(odd);
  // What the database held before the run: a comparison made later tells it from the import.
  report["contents_before"] = summary.before.Known() ? json(ContentsJson(summary.before)) : json(nullptr);
  if (summary.answerLost) {
    const char* found = VerdictName(summary.foundAfterLostAnswer);
    // The generators object is created empty first, so it is present even when no generator was
    // put back.
    report["commit_answer_lost"] = {{"found", found ? json(found) : json(nullptr)},
                                    {"generators_put_back", json::object()}};
    for (const auto& [generator, value] : summary.generatorsPutBack)
      report["commit_answer_lost"]["generators_put_back"][generator] = value;
  }
  if (summary.checking) {
    const char* verdict = VerdictName(summary.check);
    report["check"] = verdict ? json(verdict) : json(nullptr);
  }
  return report;
}

// Returns empty contents when the report has none: the key is missing, or is the null RunReport
// writes when the earlier contents were not known.
TargetContents ContentsBeforeIn(const nlohmann::json& report) {
  TargetContents contents;
  const auto before = report.find("contents_before");
  if (before == report.end() || !before->is_object()) return contents;
  try {
    for (const auto& [table, t] : before->at("tables").items())
      contents.tables.push_back({table, t.at("rows").get<std::int64_t>(), t.at("keys").get<std::int64_t>(), 0});
    for (const auto& [generator, g] : before->at("generators").items())
      contents.generators.push_back({generator, g.at("table").get<std::string>(), g.at("value").get<std::int64_t>(),
                                     g.at("largest_key").get<std::int64_t>()});
  } catch (const nlohmann::json::exception&) {
    // A missing key or a value of the wrong type throws from at or get. What was read so far is
    // discarded, so the caller gets the whole contents or nothing, not a partial set to compare
    // with.
    return {};
  }
  return contents;
}

}  // namespace tarvo
