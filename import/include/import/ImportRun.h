#pragma once
// The import run: everything the import button does, free of widgets. The window owns one
// ImportRun and calls Button1Click from its button's click handler.
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "import/ImportView.h"
#include "import/RunSummary.h"

class TTable;
class TField;
class TIB_RowWriter;
class TIB_RowSink;
struct TIB_RowOutcome;
struct TIB_CutText;

namespace tarvo {

// The environment variable that names the database for both programs, where the program's
// folder cannot hold it (an installed package); a --banco argument comes before it.
inline constexpr const char* kDatabaseVariable = "VALDRIM_BANCO";

// The first line of the box of a failed connection; the failure's own text follows it.
inline constexpr const char* kConnectionFailureText = "Falha ao conectar no banco de dados!!!";

struct ImportSettings {
  std::string programFolder;            // ends with the path separator
  std::string databasePath;             // empty: the program's folder followed by "VALDRIM.FDB"
  std::string server = "localhost";     // VALDRIM_SERVIDOR; empty: direct local access
  std::optional<std::string> password;  // ISC_PASSWORD; nullopt: ask the operator
  // A dry run: the whole import, every statement and rule, in one transaction that commits
  // nothing and is rolled back at the end, so the database stays as it was while the summary
  // tells what the import would write and which products it would leave out.
  bool dryRun = false;
  // A backup of the database made by the server (gbak's format) after the target is checked
  // and before anything is emptied; a failed backup ends the run with nothing changed. A path
  // on the server's machine, written by the server's user. Empty: no backup.
  std::string backupFile;
  // The code page of the five source tables, as a person names it ("CP1252", "1252",
  // "UTF-8"...), overriding what each table's header says; empty: each header decides (and
  // one that names none is read as CP850). A name the reader does not know stops the run
  // before anything is changed.
  std::string codePage;
  // Rows per block: above 1, every stage sends its rows to the server in blocks of up to this
  // many (over a link, a row alone costs two round trips), and the agreements' discount
  // statements go in blocks too; each table's block is also capped to its stage's records and
  // to what one statement holds for it. 1 writes every row alone. The window and the console
  // program use the same default; more than kMostRowsPerBlock is taken as kMostRowsPerBlock.
  int rowsPerBlock = kDefaultRowsPerBlock;
  // A request to the server that gets no answer for this long is cancelled and the run ends
  // with nothing changed (TARVO_ESPERA_DO_SERVIDOR, in seconds).
  std::chrono::seconds noAnswer = kDefaultNoAnswer;
  // How long a request cancelled for either reason may still wait for the server before the
  // connection is closed under it (a link that froze answers no cancel either).
  std::chrono::milliseconds cancelGrace{10000};
  // The run's transaction keeps no undo log of its own (see TIB_Transaction::SetNoAutoUndo).
  bool noAutoUndo = false;
  // When the commit's answer is lost, the run connects again every `reconnectEvery` for up to
  // `reconnectFor` to read what the database holds, and ends with what it found.
  std::chrono::seconds reconnectFor{120};
  std::chrono::milliseconds reconnectEvery{3000};
  // A comparison instead of an import: the whole import is done in a transaction that is rolled
  // back (as a dry run), and what the database held is compared with what the import writes.
  // `checkBefore`, when known (from the report of an earlier run), is what the database held
  // before that run.
  bool check = false;
  TargetContents checkBefore;
  // The summary's details list every product left out and every text cut (the console's
  // output, which scrolls); otherwise the first kListedInDetails of each, as a box can show.
  bool fullDetails = false;

  static constexpr int kDefaultRowsPerBlock = 256;
  // Past this a block's prepare grows faster than its rows and costs the server more than the
  // round trips it saves (bench/README.md).
  static constexpr int kMostRowsPerBlock = 1024;
  static constexpr std::chrono::seconds kDefaultNoAnswer{120};

  // The database the run opens: databasePath, or VALDRIM.FDB in the program's folder.
  std::string DatabaseFile() const;
  // The database the operator named (--banco, VALDRIM_BANCO; UTF-8), in place of the program
  // folder's, for every program: a relative path is made absolute against the working folder,
  // as the server opens the path as given, from a folder of its own.
  void NameDatabase(const std::string& path);

  // Reads VALDRIM_SERVIDOR, VALDRIM_BANCO (through NameDatabase), ISC_PASSWORD,
  // TARVO_PAGINA_DE_CODIGO and TARVO_ESPERA_DO_SERVIDOR from the environment (an empty
  // VALDRIM_BANCO is no setting: the program's folder serves).
  static ImportSettings FromEnvironment(std::string programFolder);
};

class ImportRun {
 public:
  ImportRun(ImportView& view, ImportSettings settings);
  ~ImportRun();
  ImportRun(const ImportRun&) = delete;
  ImportRun& operator=(const ImportRun&) = delete;

  // The whole import, from connecting to telling the view how it ended (RunEnded), in one
  // transaction committed at its end: whatever stops it leaves the database as it was. Never
  // throws: a failure is told to the view as the run's end.
  void Button1Click();

  // Sets Generator to the highest Campo of Tabela (0 for an empty table).
  void AlteraGenerator(const std::string& Tabela, const std::string& Generator, const std::string& Campo);

  // What the last run did and how it ended (steps and generators complete after a
  // successful run).
  const RunSummary& Summary() const;

 private:
  struct Members;
  struct End;
  // The steps of a run, in their order. A step that fails throws; Outcome settles how the run
  // ended and Close tells it.
  void Run();
  End Outcome() noexcept;  // runs the import and says how it ended
  void Close(const End& end);
  void Connect();  // throws when there is no password or the connection failed
  void OpenSources();
  void ReserveTarget();
  void CheckTarget();
  void BackUp();
  void EmptyTarget();
  void PointSources();
  void CopyStages();
  void NoteTarget();  // what the database holds before anything is changed
  void GlobalSection();
  void ResetGenerators();
  void Finish();   // the commit (a dry run's rollback)
  void Compare();  // a comparison's verdict, in the run's transaction before its rollback
  // After a commit whose answer was lost: connects again until the database tells which state
  // it holds, puts the generators right, and says how the run ended.
  End Settle(const std::exception& lost) noexcept;
  CheckVerdict ReadAgain(std::chrono::steady_clock::time_point deadline);
  std::string CheckCommand() const;  // the comparison command for this store and database

  // The frame every stage follows: each record of `source` goes through `rule`, which posts its
  // row to `dest` (or leaves the record out through the sink); the stage's `sink` writes the
  // rows and hands back each record's outcome in the order of the source. `label` names a
  // record that is left out (the products' code); `name` is the record's name as the
  // spreadsheet of what was left out or cut shows it (the client's, the product's...).
  template <typename Rule>
  void Stage(const char* nome, const char* status, TTable& source, TIB_RowWriter& dest, TIB_RowSink& sink, Rule rule,
             const TField* label, const TField* name);
  // `names`: the names of the records whose outcomes are still to come, in their order.
  void Account(StepSummary& step, const std::string& table, std::vector<TIB_RowOutcome> outcomes,
               std::deque<std::string>& names);
  void NoteOddTexts(StepSummary& step, const TTable& source);
  void NoteWritten(StepSummary& step, const std::string& table, const std::string& key, const std::string& name,
                   const std::vector<TIB_CutText>& cuts);
  void StopWhenAsked();  // ends the run here when the operator asked it to stop
  std::string NoAnswerText() const;
  std::string NoServerText() const;

  ImportView& view_;
  ImportSettings settings_;
  std::unique_ptr<Members> m_;
};

}  // namespace tarvo
