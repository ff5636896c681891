#pragma once
// The import run: everything the import button does, free of widgets. The window owns one
// ImportRun and calls Button1Click from its button's click handler.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "import/ImportView.h"

struct ImportSettings {
  std::string programFolder;            // ends with the path separator
  std::string databasePath;             // empty: the program's folder followed by "VALDRIM.FDB"
  std::string server = "localhost";     // VALDRIM_SERVIDOR; empty: direct local access
  std::optional<std::string> password;  // ISC_PASSWORD; nullopt: ask the operator
  // A dry run: the whole import, every statement and rule, in one transaction that commits
  // nothing and is rolled back at the end, so the database stays as it was while the summary
  // tells what the import would write and which products it would leave out.
  bool dryRun = false;

  // Reads VALDRIM_SERVIDOR and ISC_PASSWORD from the environment.
  static ImportSettings FromEnvironment(std::string programFolder);
};

// What one step of the run did, for the summary at the end.
struct StepSummary {
  std::string name;
  std::int64_t read = 0;      // source records visited
  std::int64_t written = 0;   // target rows posted
  std::int64_t dropped = 0;   // records that failed and were left out (products)
  std::int64_t skipped = 0;   // records left out on purpose (agreement 14)
  double seconds = 0;
};

struct DroppedProduct {
  std::string codigo;
  std::string error;
};

// How a run ended, for a caller that must know whether the database was changed.
enum class RunOutcome {
  NotRun,
  Succeeded,           // the success message was shown (products may have been left out)
  Cancelled,           // no password was given; nothing was changed
  FailedUnchanged,     // stopped with the database as it was: the connection, a source table
                       // that would not open, or any failure of a dry run (rolled back)
  FailedAfterChanges,  // stopped after it had begun changing the database
};

struct RunSummary {
  bool dryRun = false;
  RunOutcome outcome = RunOutcome::NotRun;
  std::string error;  // the message of a failure, as the operator was shown it
  std::vector<StepSummary> steps;
  std::vector<std::pair<std::string, std::int32_t>> generators;  // the values set (or, in a dry run, that would be)
  std::vector<DroppedProduct> droppedProducts;
};

class ImportRun {
 public:
  ImportRun(ImportView& view, ImportSettings settings);
  ~ImportRun();
  ImportRun(const ImportRun&) = delete;
  ImportRun& operator=(const ImportRun&) = delete;

  // The whole import, from disabling the button to closing the window. Never throws: a
  // failure goes to the view's error report.
  void Button1Click();

  // Sets Generator to the highest Campo of Tabela (0 for an empty table).
  void AlteraGenerator(const std::string& Tabela, const std::string& Generator, const std::string& Campo);

  // What the last run did and how it ended (steps and generators complete after a
  // successful run).
  const RunSummary& Summary() const;

  // The success box's text and details for a summary.
  static std::string SuccessText(const RunSummary& summary);
  static std::string SummaryDetails(const RunSummary& summary);

 private:
  struct Members;
  void Run();
  // Settles how a failure ended the run and shows it in the default error report.
  void Fail(const std::string& text);
  ImportView& view_;
  ImportSettings settings_;
  std::unique_ptr<Members> m_;
};
