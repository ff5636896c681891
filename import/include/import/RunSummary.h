#pragma once
// What a run did and how it ended, and the texts both front ends show for it: the success box
// with its details (the window's box, the console's output) and the box of an interrupted run.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "import/ExitStatus.h"

namespace tarvo {

// What one step of the run did.
struct StepSummary {
  std::string name;
  std::int64_t read = 0;     // source records visited
  std::int64_t written = 0;  // target rows posted
  std::int64_t dropped = 0;  // records that failed and were left out (products)
  std::int64_t skipped = 0;  // records left out on purpose (agreement 14)
  std::int64_t cut = 0;      // texts of written rows cut to their column's length
  std::int64_t odd = 0;      // source texts holding characters Portuguese text does not use
  // Rows written besides the step's own, as the server counted them: the agreements' discount
  // rows, one per subsection for each agreement with a discount.
  std::int64_t discountRows = 0;
  // What the reader met in the source table and read past (a header counting records past the
  // end-of-file mark, records with a damaged flag), one sentence each naming the file.
  std::vector<std::string> readingNotes;
  double seconds = 0;
};

struct DroppedProduct {
  std::string codigo;
  std::string error;   // the failure's own text (the server's): the report keeps it
  std::string reason;  // why, in the operator's words: what the box and the console show
  std::string name;    // the product's name (DESMAT03), as read
};

// A text of a written row that its column was too short for: the column kept its first
// `kept` characters of `length`.
struct CutText {
  std::string table;
  std::string key;  // the row's CODIGO, as written
  std::string column;
  std::int64_t length = 0;
  std::int64_t kept = 0;
  std::string name;    // the record's name (the client's, the product's...), as read
  std::string read;    // the text as the row was given it
  std::string stored;  // what the column kept of it
};

// A source text holding characters that Portuguese text does not use: the mark of tables read
// in the wrong code page.
struct OddText {
  std::string table;  // the file, CLIEN01I.DBF
  std::int64_t record = 0;
  std::string field;
  std::string text;  // as it was read
};

// The code page a source table's texts were read in, and who chose it: the file (its header, or
// CP850 when it names none), the run's setting, or the operator answering the question the run
// asks when the texts seem to be in another page.
struct TableCodePage {
  enum class By { File, Setting, Operator, NotChosen };
  std::string table;      // the file, CLIEN01I.DBF
  std::string page;       // empty when none was chosen
  std::string suggested;  // the page the guess suggested; empty: none
  std::string filePage;   // when there was a suggestion: the page the texts were to be read in
  By by = By::File;
};

// What the database holds in one table the import writes: its rows, a digest of its rows' keys,
// and (for a comparison with a store's tables) a digest of every value the import writes, each
// bound to its row's key, so that two states of the table that differ in any written value
// differ there too, also when their counts are equal. A digest not read is 0.
struct TableContents {
  std::string table;
  std::int64_t rows = 0;
  std::int64_t keys = 0;
  std::int64_t values = 0;
  // The same rows and keys (and values, when both read them).
  bool Same(const TableContents& other) const {
    return table == other.table && rows == other.rows && keys == other.keys &&
           (values == 0 || other.values == 0 || values == other.values);
  }
};

// A generator the run sets, its value and the largest key of its table.
struct GeneratorState {
  std::string generator;
  std::string table;
  std::int64_t value = 0;
  std::int64_t largestKey = 0;
  bool Lags() const { return value < largestKey; }
};

// What the database holds of the seven tables the import writes, and the five generators.
struct TargetContents {
  std::vector<TableContents> tables;
  std::vector<GeneratorState> generators;
  bool Known() const { return !tables.empty(); }
  // The same rows in every table, whatever the order the tables are listed in (a report read
  // back lists them by name).
  bool SameRows(const TargetContents& other) const {
    if (!Known() || tables.size() != other.tables.size()) return false;
    for (const TableContents& t : tables) {
      bool same = false;
      for (const TableContents& o : other.tables) same = same || o.Same(t);
      if (!same) return false;
    }
    return true;
  }
};

// What a comparison of the database with the store's tables found.
enum class CheckVerdict {
  None,           // no comparison was made
  ImportInFull,   // every row this store's import writes, and the generators past their keys
  AsBefore,       // the rows the run's report says the database held before that run
  SomethingElse,  // neither
};

// The environment variable that names the source tables' code page, for both front ends.
inline constexpr const char* kCodePageVariable = "TARVO_PAGINA_DE_CODIGO";

// How a run ended, for a caller that must know whether the database was changed.
enum class RunOutcome {
  NotRun,
  Succeeded,        // the success message was shown (products may have been left out)
  Cancelled,        // no password was given; nothing was changed
  FailedUnchanged,  // stopped by a failure, with the database as it was: the whole import is one
                    // transaction, and nothing of it was committed
  Interrupted,      // stopped on the operator's request; nothing was committed
  InDoubt,          // the commit was sent and its answer lost, and the database could not be read
                    // again to tell (or holds neither the import nor what it held before)
};

struct RunSummary {
  bool dryRun = false;
  bool checking = false;  // a comparison of the database with the import, which changes nothing
  RunOutcome outcome = RunOutcome::NotRun;
  bool changed = false;    // the import was committed (never in a dry run)
  std::string error;       // the message of a failure, as the operator was shown it
  std::string backupFile;  // the backup made before the database was emptied; empty: none
  // The backup, where the program can see it (the server is this machine), may be read by others
  // than its owner: it holds the clients' personal data.
  bool backupOpenToOthers = false;
  std::vector<StepSummary> steps;
  std::vector<std::pair<std::string, std::int32_t>> generators;  // the values set (or, in a dry run, that would be)
  std::vector<DroppedProduct> droppedProducts;
  std::vector<CutText> cutTexts;  // every one, in the order of the source
  std::vector<OddText> oddTexts;  // the first kListedOddTexts of them; each step counts them all
  // What the database held before the run changed anything (its rows and keys), and how many
  // rows the run's commit leaves in each table (read in the run's transaction just before it).
  TargetContents before;
  TargetContents imported;
  // The commit's answer was lost: what the database was found to hold when it was read again
  // (None: it could not be read), and the generators put back to their values of before.
  bool answerLost = false;
  CheckVerdict foundAfterLostAnswer = CheckVerdict::None;
  std::vector<std::pair<std::string, std::int64_t>> generatorsPutBack;
  // A comparison of the database with the store's import (the console's --conferir).
  CheckVerdict check = CheckVerdict::None;
  bool checkedWithReport = false;        // the comparison knew what the database held before the report's run
  std::vector<TableCodePage> codePages;  // each source table as it was opened, in the run's order
};

// How many odd texts a summary lists: a few examples are enough to see the code page is wrong.
inline constexpr std::size_t kListedOddTexts = 5;

std::int64_t OddTextCount(const RunSummary& summary);
// The advice that goes with odd texts: how to name the tables' code page.
std::string CodePageHint();
// One line per table whose code page was put to the operator ("MATER03I.DBF: lido como CP850,
// escolhido na pergunta (CP850 sugerida; seria lido como CP860)."); empty when there is none.
std::string CodePageChoiceLines(const RunSummary& summary);

// How many cut texts the JSON report lists; its total counts every one (the spreadsheet beside
// the report lists them all).
inline constexpr std::size_t kListedCutTexts = 50;
// How many products left out and texts cut the box's details list, each: the first few dozen,
// then how many more and where they are all (the report and the spreadsheet).
inline constexpr std::size_t kListedInDetails = 40;

std::int64_t CutTextCount(const RunSummary& summary);

// Whether the import may be run again after the run `summary` tells of (the window's button
// comes back): the database is as the run found it. Not after a success, nor after a commit
// whose answer was lost, which someone must look into before anything is imported again.
bool MayRunAgain(const RunSummary& summary);

// The success box's text and its details.
std::string SuccessText(const RunSummary& summary);
// `everything`: every product left out and every text cut, else the first kListedInDetails of
// each and how many more, which the run's report and the spreadsheet beside it list.
std::string SummaryDetails(const RunSummary& summary, bool everything = false);
// The box of a run stopped on the operator's request.
std::string InterruptedText(const RunSummary& summary);
// The box of a run whose commit got no answer and whose database could not be read again in
// time: what is known, and how to find out the rest (`checkCommand`: the comparison command for
// this store and this database).
std::string InDoubtText(const RunSummary& summary, const std::string& checkCommand);
// The box of a run whose commit got no answer and whose database, read again, holds what it held
// before the run: nothing was changed.
std::string NotWrittenText();
// The box of a run whose commit got no answer and whose database, read again, holds neither.
std::string NeitherText(const std::string& checkCommand);
// The box of a run whose connection to the server was lost before its commit.
std::string ConnectionLostText();
// What a comparison of the database with the store's import found, as the operator reads it.
std::string CheckText(const RunSummary& summary);

// What a program says when an error that nothing else caught reaches its main, in place of
// the runtime's "terminate called ..." and a crash's status: `what` is the error's own text
// (null when it has none). The program then ends with kUnexpectedErrorStatus, the status of a
// run that changed nothing, unless it knows the run had changed the database.
std::string UnexpectedErrorText(const char* what);
inline constexpr int kUnexpectedErrorStatus = kExitUnchanged;

}  // namespace tarvo
