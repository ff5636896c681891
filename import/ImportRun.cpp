#include "import/ImportRun.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <sstream>
#include <thread>

#include "CodePageAsk.h"
#include "RecordRules.h"
#include "TargetContents.h"
#include "convert/Environment.h"
#include "convert/PathText.h"
#include "dbf/CodePage.h"
#include "dbf/TTable.h"
#include "firebird/DatabaseBackup.h"
#include "firebird/IB_Components.h"
#include "firebird/IntegerRows.h"
#include "firebird/NoServer.h"
#include "firebird/OtherAttachments.h"
#include "firebird/TIB_BlockWriter.h"
#include "firebird/TIB_QueryBlock.h"
#include "firebird/TIB_RowSink.h"
#include "firebird/TargetError.h"
#include "import/OrigTabelas.h"
#include "import/ValdrimSchema.h"

namespace tarvo {

namespace {

const char* const kFalhaConexao = kConnectionFailureText;
const char* const kNadaAlterado = "Nada foi alterado no banco de dados.";

// The six tables the run empties, in the order it empties them.
const char* const kTabelasEsvaziadas[] = {"CLIENTES", "PRODUTOS", "SECAO", "SUBSECAO", "CONVENIOS", "FORNECEDORES"};

// The tables the run writes: the six it empties and the discount rows. They are reserved for the
// run's transaction from its start, so that no other connection writes them while it runs.
const std::vector<std::string> kTabelasReservadas = {
    "CLIENTES", "PRODUTOS", "SECAO", "SUBSECAO", "FORNECEDORES", "CONVENIOS", "DESCONTOCONVENIOSUBSECAO"};

// The environment variable with the seconds a request may wait for the server's answer.
const char* const kNoAnswerVariable = "TARVO_ESPERA_DO_SERVIDOR";

// The run ends before its commit, with the database as it found it: the operator asked it to
// stop (at a row boundary), gave no password, or the connection could not be made, or a failure
// the run names in the operator's words. Told with its box, and the button is enabled again.
struct RunStop {
  RunOutcome outcome;
  std::string text;
  std::string details;
  bool plainBox = false;  // a failed connection is told without the error icon
};

// A client library that could not be loaded, as the connection failure's box tells it: what to
// install after the failure's first line; the library's own text and the places it was looked
// for in the details.
RunStop ClientMissing(const ClientLibraryMissing& e) {
  return RunStop{RunOutcome::FailedUnchanged, std::string(kFalhaConexao) + "\r\n" + e.Advice(),
                 std::string(e.what()) + "\n" + e.Details(), true};
}

RunStop UnchangedFailure(std::string text, std::string details) {
  return {RunOutcome::FailedUnchanged, std::move(text), std::move(details)};
}

// The code page of a table whose texts seem misread was not chosen (the operator cancelled the
// question, or the view cannot ask): told with the question and how to name each page.
RunStop CodePageNotChosen(std::string text, std::string details) {
  return {RunOutcome::FailedUnchanged, std::move(text), std::move(details), true};
}

// Runs `undo` when the scope ends, however it ends: what a step switched is switched back.
template <typename Undo>
class OnExit {
 public:
  explicit OnExit(Undo undo) : undo_(std::move(undo)) {}
  ~OnExit() { undo_(); }
  OnExit(const OnExit&) = delete;
  OnExit& operator=(const OnExit&) = delete;

 private:
  Undo undo_;
};

// Who else is attached, in the operator's words: "VALDRIM.EXE em 192.168.0.12, ...".
std::string AttachmentList(const std::vector<TIB_Attachment>& others) {
  std::string list;
  for (const TIB_Attachment& a : others) list += (list.empty() ? "" : ", ") + AttachmentText(a);
  return list;
}

// The line after `label` in a database error's message ("Column unknown" is followed by the
// column's name), or empty.
std::string LineAfter(const std::string& message, const std::string& label) {
  std::istringstream lines(message);
  for (std::string line; std::getline(lines, line);) {
    if (line != label) continue;
    std::string next;
    std::getline(lines, next);
    return next;
  }
  return {};
}

// What a prepare refusal says the target lacks, in the operator's words.
std::string WhatIsMissing(const std::exception& e, const std::string& tabela) {
  const std::string message = e.what();
  if (std::string column = LineAfter(message, "Column unknown"); !column.empty())
    return "falta a coluna " + column + " na tabela " + tabela;
  if (std::string table = LineAfter(message, "Table unknown"); !table.empty()) return "falta a tabela " + table;
  return "o banco de dados recusou os comandos da tabela " + tabela;
}

RunStop TargetNotReady(const std::string& what, const std::exception& e) {
  return UnchangedFailure("O banco de dados não está pronto para a importação: " + what + "!!!\n" + kNadaAlterado,
                          e.what());
}

// The default error report ends a message with "." unless it already ends in a character
// whose code is "." or below ("!", ")", ",", "-", a blank, a line break...).
std::string ErrorReportText(std::string message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  return message;
}

class StepClock {
 public:
  explicit StepClock(StepSummary& step) : step_(step), start_(std::chrono::steady_clock::now()) {}
  ~StepClock() { step_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

 private:
  StepSummary& step_;
  std::chrono::steady_clock::time_point start_;
};

// Whether the server (VALDRIM_SERVIDOR's form: a host, then "/port" or ":path") is this
// machine: then the paths it opens and writes are this machine's too. Empty: the client's
// embedded engine, this process itself.
bool IsThisMachine(const std::string& server) {
  const std::string host = server.substr(0, server.find_first_of("/:"));
  return host.empty() || host == "localhost" || host.rfind("127.", 0) == 0 || host == "::1" || host == "[::1]";
}

// Whether a file that this program can see may be read by users other than its owner: the
// server writes the backup with its own user's umask. Windows' folders keep their own lists of
// who may read, which the program does not judge.
bool OpenToOthers(const std::string& path) {
#ifdef _WIN32
  (void)path;
  return false;
#else
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status status = fs::status(PathFromText(path), error);
  if (error || !fs::is_regular_file(status)) return false;
  return (status.permissions() & (fs::perms::group_read | fs::perms::others_read)) != fs::perms::none;
#endif
}

}  // namespace

std::string ImportSettings::DatabaseFile() const {
  return databasePath.empty() ? programFolder + "VALDRIM.FDB" : databasePath;
}

void ImportSettings::NameDatabase(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(PathFromText(path), error);
  databasePath = error ? path : PathText(absolute);
}

ImportSettings ImportSettings::FromEnvironment(std::string programFolder) {
  ImportSettings settings;
  settings.programFolder = std::move(programFolder);
  if (auto server = EnvironmentText("VALDRIM_SERVIDOR")) settings.server = std::move(*server);
  if (auto database = EnvironmentText(kDatabaseVariable); database && !database->empty())
    settings.NameDatabase(*database);
  if (auto password = EnvironmentText("ISC_PASSWORD")) settings.password = std::move(*password);
  if (auto codePage = EnvironmentText(kCodePageVariable)) settings.codePage = std::move(*codePage);
  if (const auto seconds = EnvironmentText(kNoAnswerVariable)) {
    char* end = nullptr;
    const long n = std::strtol(seconds->c_str(), &end, 10);
    if (end != seconds->c_str() && *end == '\0' && n > 0 && n <= 24 * 3600) settings.noAnswer = std::chrono::seconds(n);
  }
  return settings;
}

// The non-visual members of the import window: the target connection, its transaction, the
// target statements and the source tables. They live as long as the window.
struct ImportRun::Members {
  TIB_Connection IB_Valdrim;
  TIB_Transaction IBTValdrim{IB_Valdrim};
  TIB_RowWriter DestClientes{IB_Valdrim, IBTValdrim, "CLIENTES", valdrim::kColunasClientes};
  TIB_RowWriter DestProdutos{IB_Valdrim, IBTValdrim, "PRODUTOS", valdrim::kColunasProdutos,
                             valdrim::kBlankIsNullProdutos};
  TIB_RowWriter DestSecao{IB_Valdrim, IBTValdrim, "SECAO", valdrim::kColunasSecao};
  TIB_RowWriter DestSubSecao{IB_Valdrim, IBTValdrim, "SUBSECAO", valdrim::kColunasSubSecao};
  TIB_RowWriter DestFornecedores{IB_Valdrim, IBTValdrim, "FORNECEDORES", valdrim::kColunasFornecedores};
  TIB_RowWriter DestConvenios{IB_Valdrim, IBTValdrim, "CONVENIOS", valdrim::kColunasConvenios};
  TIB_Query QExec{IB_Valdrim, IBTValdrim};
  TIB_Query QCadDesconto{IB_Valdrim, IBTValdrim};
  OrigTabelas orig;
  RunSummary summary;
  std::int64_t attachment = 0;   // the run's attachment on the server
  std::int64_t transaction = 0;  // the number of the run's transaction
  DiscountRows discountsBefore;  // for a comparison: the discount rows the database held

  // The columns the rules write, found before anything is prepared: a block carries them.
  const ColunasCliente colunasClientes{DestClientes};
  const ColunasProduto colunasProdutos{DestProdutos};
  const ColunasSubSecao colunasSubSecao{DestSubSecao};
  const ColunasFornecedor colunasFornecedores{DestFornecedores};
  const ColunasConvenio colunasConvenios{DestConvenios};

  // Where each stage's rows go: blocks of rows, when the settings ask for blocks, or each row
  // alone. A product the database refuses is left out and the stage goes on; in the other
  // stages a refused row ends the run.
  std::unique_ptr<TIB_RowSink> SinkClientes, SinkProdutos, SinkSubSecao, SinkFornecedores, SinkConvenios;
  TIB_RowAlone SinkSecao{false};
  // The agreements' discount statements, held and sent in blocks after their agreements' rows;
  // none when the rows go one at a time.
  std::unique_ptr<TIB_QueryBlock> Descontos;

  struct StageTarget {
    TIB_RowWriter* writer;
    TIB_RowSink* sink;
    const TTable* source;  // whose records the stage hands to the sink
  };
  std::array<StageTarget, 6> Targets() {
    return {{{&DestClientes, SinkClientes.get(), &orig.OrigClientes},
             {&DestProdutos, SinkProdutos.get(), &orig.OrigProdutos},
             {&DestSecao, nullptr, nullptr},
             {&DestSubSecao, SinkSubSecao.get(), &orig.OrigSubSecao},
             {&DestFornecedores, SinkFornecedores.get(), &orig.OrigFornecedores},
             {&DestConvenios, SinkConvenios.get(), &orig.OrigConvenios}}};
  }

  explicit Members(int rowsPerBlock) {
    for (const auto& line : valdrim::kSqlCadDesconto) QCadDesconto.SQLAdd(line);
    // A product left out must leave nothing behind in the run's one transaction, also when its
    // insert ran and only its count was wrong.
    DestProdutos.SetRowSavepoint(true);
    const auto sink = [rowsPerBlock](TIB_RowWriter& dest, bool refusedRowsGoOn) -> std::unique_ptr<TIB_RowSink> {
      if (rowsPerBlock > 1) return std::make_unique<TIB_BlockWriter>(dest, rowsPerBlock, refusedRowsGoOn);
      return std::make_unique<TIB_RowAlone>(refusedRowsGoOn);
    };
    SinkClientes = sink(DestClientes, false);
    SinkProdutos = sink(DestProdutos, true);
    SinkSubSecao = sink(DestSubSecao, false);
    SinkFornecedores = sink(DestFornecedores, false);
    SinkConvenios = sink(DestConvenios, false);
    if (rowsPerBlock > 1) Descontos = std::make_unique<TIB_QueryBlock>(QCadDesconto, rowsPerBlock);
  }
};

ImportRun::ImportRun(ImportView& view, ImportSettings settings)
    : view_(view),
      settings_(std::move(settings)),
      m_(std::make_unique<Members>(std::min(settings_.rowsPerBlock, ImportSettings::kMostRowsPerBlock))) {}

ImportRun::~ImportRun() = default;

const RunSummary& ImportRun::Summary() const { return m_->summary; }

// How a run ended: its outcome and the box that tells it.
struct ImportRun::End {
  explicit End(RunOutcome o, std::string t = {}, std::string d = {}, bool plain = false)
      : outcome(o), text(std::move(t)), details(std::move(d)), plainBox(plain) {}
  RunOutcome outcome;
  std::string text;  // the box's text (for an interrupt and a doubt, made from the summary)
  std::string details;
  bool plainBox;  // a box without the error icon (the success, a failed connection)
};

void ImportRun::Button1Click() { Close(Outcome()); }

ImportRun::End ImportRun::Outcome() noexcept {
  const auto unchanged = [](std::string text, std::string details) {
    return End(RunOutcome::FailedUnchanged, std::move(text), std::move(details));
  };
  // A request the watch cancelled ends the run as its reason says, whatever step it was in.
  const auto cancelled = [&](std::string failure, std::string shown, const char* cause) {
    switch (m_->IB_Valdrim.Cancelled()) {
      case TIB_Cancel::Stopped:
        return End(RunOutcome::Interrupted);
      case TIB_Cancel::NoAnswer:
        return unchanged(NoAnswerText(), cause);
      case TIB_Cancel::None:
        break;
    }
    return unchanged(std::move(failure), std::move(shown));
  };
  try {
    Run();
    return End(RunOutcome::Succeeded, SuccessText(m_->summary), SummaryDetails(m_->summary, settings_.fullDetails),
               true);
  } catch (const RunStop& stop) {
    // A failure in the operator's words still gives way to the watch's reason: a request it
    // cancelled fails with whatever the server or the client said.
    if (stop.outcome == RunOutcome::FailedUnchanged && !stop.plainBox)
      return cancelled(stop.text, stop.details, stop.details.c_str());
    return End(stop.outcome, stop.text, stop.details, stop.plainBox);
  } catch (const CommitInDoubtError& e) {
    return Settle(e);
  } catch (const ConnectionLostError& e) {
    return cancelled(ConnectionLostText(), e.what(), e.what());
  } catch (const std::exception& e) {
    return cancelled(ErrorReportText(e.what()) + "\n" + kNadaAlterado, {}, e.what());
  } catch (...) {
    return unchanged(std::string("Erro desconhecido.\n") + kNadaAlterado, {});
  }
}

// The one place where a run ends: the summary takes the outcome and the view hears of it, with
// the box that tells the operator; the view does the rest. The run's transaction has ended
// already (see Run).
void ImportRun::Close(const End& end) {
  RunSummary& summary = m_->summary;
  summary.outcome = end.outcome;
  std::string text = end.text, details = end.details;
  switch (end.outcome) {
    case RunOutcome::Succeeded:
      if (summary.checking) text = CheckText(summary);
      break;
    case RunOutcome::Cancelled:
      break;
    case RunOutcome::Interrupted:
      text = InterruptedText(summary);
      details = SummaryDetails(summary, settings_.fullDetails);
      break;
    case RunOutcome::InDoubt:
      details = end.details + "\n" + SummaryDetails(summary, settings_.fullDetails);
      break;
    case RunOutcome::FailedUnchanged:
    case RunOutcome::NotRun:
      break;
  }
  if (end.outcome != RunOutcome::Succeeded) summary.error = text;
  RunEndBox box;
  if (end.outcome != RunOutcome::Cancelled) box = {text, details, !end.plainBox};
  view_.RunEnded(summary, box);
}

std::string ImportRun::NoAnswerText() const {
  return "O servidor do banco de dados não respondeu em " + std::to_string(settings_.noAnswer.count()) +
         " s: a importação foi cancelada!!!\nVerifique a rede e o servidor e execute a importação de novo. " +
         kNadaAlterado;
}

// No server answered at the address: where it is this machine, the two ways out, a server
// started (or installed) or the file opened directly by the client's embedded engine.
std::string ImportRun::NoServerText() const {
  const std::string& server = settings_.server;
  const std::string host = server.substr(0, server.find_first_of("/:"));
  if (!IsThisMachine(server))
    return "Nenhum servidor Firebird respondeu em " + host +
           ".\r\nVerifique se o servidor está ligado e com o Firebird em execução, o nome ou endereço em "
           "VALDRIM_SERVIDOR e a rede.";
#ifdef _WIN32
  return "Nenhum servidor Firebird respondeu em " + host +
         " (este computador): o servidor Firebird 3 não está instalado ou não está em execução.\r\n"
         "Instale o Firebird 3 (64 bits) ou inicie o seu serviço (Firebird Server - DefaultInstance, em "
         "services.msc) e execute a importação de novo.";
#else
  return "Nenhum servidor Firebird respondeu em " + host +
         " (este computador): o servidor Firebird 3 não está instalado ou não está em execução.\r\n"
         "Instale ou inicie o servidor (sudo apt install firebird3.0-server; sudo systemctl start firebird3.0), "
         "ou importe sem servidor, abrindo o arquivo direto (acesso local): VALDRIM_SERVIDOR= (vazia) antes do "
         "comando, como em VALDRIM_SERVIDOR= importacao-tarvo PASTA.";
#endif
}

void ImportRun::StopWhenAsked() {
  if (view_.StopRequested()) throw RunStop{RunOutcome::Interrupted, {}, {}};
}

void ImportRun::AlteraGenerator(const std::string& Tabela, const std::string& Generator, const std::string& Campo) {
  TIB_Query& q = m_->QExec;
  q.SQLClear();
  q.SQLAdd("SELECT MAX(" + Campo + ") MAXIMO FROM " + Tabela);
  q.Open();
  const std::int32_t maximo = q.FieldByName("MAXIMO").AsInteger();
  q.SQLClear();
  q.SQLAdd("SET GENERATOR " + Generator + " TO " + std::to_string(maximo));
  // The new value takes effect with the run's commit, with everything else the run wrote (a
  // rollback, of a dry run or of a failed run, leaves the generator as it was).
  q.ExecSQL();
  m_->summary.generators.emplace_back(Generator, maximo);
}

void ImportRun::Run() {
  Members& m = *m_;
  m.summary = RunSummary{};
  m.summary.dryRun = settings_.dryRun || settings_.check;
  m.summary.checking = settings_.check;
  StopWhenAsked();  // an interrupt before the run began: it does not begin

  Connect();
  // Whatever ends the run, its transaction ends with it: what the run did is undone unless the
  // transaction was committed. When the connection is gone, the server undoes it on its own, as
  // it does for every transaction that never committed.
  const OnExit transaction([&m] {
    try {
      m.IBTValdrim.Rollback();
    } catch (...) {
    }
  });
  OpenSources();
  ReserveTarget();
  CheckTarget();
  NoteTarget();
  BackUp();
  StopWhenAsked();
  EmptyTarget();
  PointSources();
  CopyStages();
  StopWhenAsked();
  ResetGenerators();
  Finish();
}

// The whole import is one transaction: it is committed here, once, or, for a dry run, rolled
// back, which leaves the database as the run found it. What the commit writes is read first,
// in the run's transaction, so that the database can be compared with it when the commit's
// answer is lost.
void ImportRun::Finish() {
  Members& m = *m_;
  if (settings_.dryRun || settings_.check) {
    if (settings_.check) Compare();
    m.IBTValdrim.Rollback();
    return;
  }
  m.summary.imported = ReadTargetContents(m.IB_Valdrim, m.IBTValdrim, ContentsRead::Rows);
  // A stop asked for until here is obeyed; the commit itself is let finish even when the
  // operator asks to stop now: its outcome must be known.
  StopWhenAsked();
  m.IB_Valdrim.SetStoppable(false);
  const OnExit stoppable([&m] { m.IB_Valdrim.SetStoppable(true); });
  m.IBTValdrim.Commit();
  m.summary.changed = true;
}

// The comparison: the database held `before`; the import, done in the run's transaction, left
// it holding `imported`. The discount rows are never emptied: the import's own are those it
// added, and the database holds them when they were there already.
void ImportRun::Compare() {
  Members& m = *m_;
  RunSummary& summary = m.summary;
  summary.imported = ReadTargetContents(m.IB_Valdrim, m.IBTValdrim, ContentsRead::EveryValue);
  const DiscountRows added = Without(ReadDiscountRows(m.IB_Valdrim, m.IBTValdrim), m.discountsBefore);
  bool inFull = Contains(m.discountsBefore, added);
  for (std::size_t i = 0; i < summary.before.tables.size(); ++i)
    if (const TableContents& held = summary.before.tables[i], &written = summary.imported.tables[i];
        held.table != kTabelaDescontos && (held.rows != written.rows || held.values != written.values))
      inFull = false;
  for (const GeneratorState& g : summary.before.generators)
    if (g.Lags()) inFull = false;
  summary.checkedWithReport = settings_.checkBefore.Known();
  if (inFull) summary.check = CheckVerdict::ImportInFull;
  else if (summary.before.SameRows(settings_.checkBefore)) summary.check = CheckVerdict::AsBefore;
  else summary.check = CheckVerdict::SomethingElse;
}

// The run's attachment, and what the database holds, before anything is changed: the state a
// lost commit's answer is compared with. A generator below its table's largest key is told in
// the run's details (the run resets it as always).
void ImportRun::NoteTarget() {
  Members& m = *m_;
  try {
    const auto ids =
        IntegerRows(m.IB_Valdrim, m.IBTValdrim, "SELECT CURRENT_CONNECTION, CURRENT_TRANSACTION FROM RDB$DATABASE");
    m.attachment = ids.at(0).at(0);
    m.transaction = ids.at(0).at(1);
    m.summary.before =
        ReadTargetContents(m.IB_Valdrim, m.IBTValdrim, settings_.check ? ContentsRead::EveryValue : ContentsRead::Keys);
    if (settings_.check) m.discountsBefore = ReadDiscountRows(m.IB_Valdrim, m.IBTValdrim);
  } catch (const ConnectionLostError&) {
    throw;
  } catch (const std::exception& e) {
    throw TargetNotReady("o banco de dados recusou a leitura das tabelas da importação", e);
  }
}

std::string ImportRun::CheckCommand() const {
  return "importacao-tarvo --conferir --banco \"" + settings_.DatabaseFile() + "\" \"" + view_.FolderText() + "\"";
}

// The commit's answer was lost: the commit may have been carried out or not. The run connects
// again, as often as `reconnectEvery` for up to `reconnectFor` (the operator may stop it), and
// reads what the database holds: the import in full ends as a success, the rows of before as a
// run that changed nothing (with the generators put back, should the commit have moved them
// before it failed), and only a database it cannot reach leaves the question open.
ImportRun::End ImportRun::Settle(const std::exception& lost) noexcept {
  Members& m = *m_;
  RunSummary& summary = m.summary;
  summary.answerLost = true;
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + settings_.reconnectFor;
  std::string failure = lost.what();
  for (;;) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    view_.SetStatus("Conexão perdida na confirmação: conectando de novo... (" + std::to_string(seconds.count()) +
                    " de " + std::to_string(settings_.reconnectFor.count()) + " s)");
    view_.ProcessMessages();
    try {
      summary.foundAfterLostAnswer = ReadAgain(deadline);
      switch (summary.foundAfterLostAnswer) {
        case CheckVerdict::ImportInFull:
          summary.changed = true;
          return End(RunOutcome::Succeeded, SuccessText(summary), SummaryDetails(summary, settings_.fullDetails), true);
        case CheckVerdict::AsBefore:
          return End(RunOutcome::FailedUnchanged, NotWrittenText(),
                     std::string(lost.what()) + "\n" + SummaryDetails(summary, settings_.fullDetails));
        case CheckVerdict::SomethingElse:
          return End(RunOutcome::InDoubt, NeitherText(CheckCommand()), lost.what());
        case CheckVerdict::None:
          break;
      }
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "Erro desconhecido";
    }
    const auto next = std::chrono::steady_clock::now() + settings_.reconnectEvery;
    if (next >= deadline || view_.StopRequested()) break;
    while (std::chrono::steady_clock::now() < next && !view_.StopRequested()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      view_.ProcessMessages();
    }
    if (view_.StopRequested()) break;
  }
  summary.foundAfterLostAnswer = CheckVerdict::None;
  return End(RunOutcome::InDoubt, InDoubtText(summary, CheckCommand()), std::string(lost.what()) + "\n" + failure);
}

// One attempt: connects, waits until the run's own attachment is gone from the server (a link
// cut under it leaves it there until the server notices, with its commit perhaps still under
// way; it is asked to end), reads the tables and the generators, and puts the generators right.
CheckVerdict ImportRun::ReadAgain(std::chrono::steady_clock::time_point deadline) {
  Members& m = *m_;
  try {
    m.IB_Valdrim.Disconnect();
  } catch (const std::exception&) {
    // The attachment whose answer was lost cannot be detached; the server ends it on its own.
  }
  m.IB_Valdrim.Connect();
  view_.ReclaimInterrupts();
  TIB_Transaction look(m.IB_Valdrim);
  const std::string attachment = std::to_string(m.attachment);
  for (;;) {
    // The monitoring tables show the server as it was when the transaction first read them:
    // each look is a transaction of its own.
    const bool gone =
        IntegerRows(m.IB_Valdrim, look, "SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " + attachment)
            .at(0)
            .at(0) == 0;
    if (gone) break;
    {
      TIB_Query end(m.IB_Valdrim, look);
      end.SQLAdd("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " + attachment);
      end.ExecSQL();
    }
    look.Commit();
    if (std::chrono::steady_clock::now() >= deadline) throw TargetError("The run's attachment did not end");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  // The rows the run's transaction wrote are there, all of them and no other, only when its
  // commit was carried out: each row's version names the transaction that wrote it. Otherwise
  // the rows must be those of before, their counts and keys.
  const TargetContents now = ReadTargetContents(m.IB_Valdrim, look, ContentsRead::Keys);
  const std::vector<std::int64_t> ours = RowsWrittenBy(m.IB_Valdrim, look, m.transaction);
  look.Commit();
  RunSummary& summary = m.summary;
  bool inFull = true, noneOfOurs = true;
  for (std::size_t i = 0; i < now.tables.size(); ++i) {
    const TableContents &held = now.tables[i], &written = summary.imported.tables.at(i);
    // The discount rows of before stay beside the run's own.
    const std::int64_t added = written.rows - (held.table == kTabelaDescontos ? summary.before.tables.at(i).rows : 0);
    if (ours[i] != added || held.rows != written.rows) inFull = false;
    if (ours[i] != 0) noneOfOurs = false;
  }
  CheckVerdict found = CheckVerdict::SomethingElse;
  std::vector<std::pair<std::string, std::int64_t>> corrections;
  if (inFull) {
    found = CheckVerdict::ImportInFull;
    corrections = GeneratorCorrections(now, summary.imported, true);
  } else if (noneOfOurs && now.SameRows(summary.before)) {
    found = CheckVerdict::AsBefore;
    corrections = GeneratorCorrections(now, summary.before, false);
  } else {
    corrections = GeneratorCorrections(now, TargetContents{}, true);
  }
  SetGenerators(m.IB_Valdrim, corrections);
  summary.generatorsPutBack = std::move(corrections);
  return found;
}

void ImportRun::Connect() {
  Members& m = *m_;
  const std::string databasePath = settings_.DatabaseFile();

  // The client library is looked for before the password is asked: without it no password
  // helps, and the operator is told what to install.
  if (view_.LooksForTheClientFirst()) {
    try {
      LoadClientLibrary();
    } catch (const ClientLibraryMissing& e) {
      throw ClientMissing(e);
    }
  }

  std::optional<std::string> password = settings_.password;
  if (!password) {
    password = view_.AskPassword();
    if (!password) throw RunStop{RunOutcome::Cancelled, {}, {}};
  }

  try {
    m.IB_Valdrim.Disconnect();
  } catch (const std::exception&) {
    // The attachment of an earlier run whose connection was lost cannot be detached; it is
    // forgotten, and the server ends it on its own.
  }
  m.IBTValdrim.SetRollbackOnly(settings_.dryRun || settings_.check);
  // Every change of the run waits for its one commit at the end.
  m.IBTValdrim.SetAutoCommit(false);
  m.IBTValdrim.SetReservedTables(kTabelasReservadas);
  m.IBTValdrim.SetNoAutoUndo(settings_.noAutoUndo);
  m.IB_Valdrim.SetRequestWatch({settings_.noAnswer, [this] { return view_.StopRequested(); }, settings_.cancelGrace});
  m.IB_Valdrim.SetUsername("SYSDBA");
  m.IB_Valdrim.SetPassword(*password);
  m.IB_Valdrim.SetServer(settings_.server);
  m.IB_Valdrim.SetDatabaseName(databasePath);
  try {
    m.IB_Valdrim.Connect();
  } catch (const ClientLibraryMissing& e) {
    // A missing client library tells in the details where it was looked for.
    throw ClientMissing(e);
  } catch (const std::exception& e) {
    // The client library takes the interrupts at its first attach, also one that fails.
    view_.ReclaimInterrupts();
    if (NoServerAnswered(e))
      throw RunStop{RunOutcome::FailedUnchanged, std::string(kFalhaConexao) + "\r\n" + NoServerText(), e.what(), true};
    throw RunStop{RunOutcome::FailedUnchanged, std::string(kFalhaConexao) + "\r\n" + e.what(), {}, true};
  }
  view_.ReclaimInterrupts();
}

// Every source table must open in the folder before anything in the target is emptied: a
// mistyped folder must not wipe the store's database.
void ImportRun::OpenSources() {
  const char* codePage = "";
  if (!settings_.codePage.empty()) {
    codePage = CodePageNamed(settings_.codePage);
    if (codePage == nullptr)
      throw UnchangedFailure("A página de código " + settings_.codePage +
                                 " não é conhecida!!!\nUse uma destas: " + KnownCodePageNames() + ".\n" + kNadaAlterado,
                             {});
  }
  const auto open = [&](TTable& tabela, const char* page) {
    try {
      tabela.Close();
      tabela.SetCodePage(page);
      tabela.SetDatabaseName(view_.FolderText());
      tabela.Open();
    } catch (const std::exception& e) {
      tabela.Close();
      throw UnchangedFailure(ErrorReportText(e.what()), {});
    }
  };
  std::vector<TableCodePage>& pages = m_->summary.codePages;
  pages.clear();
  for (TTable* tabela : m_->orig.Tabelas()) {
    open(*tabela, codePage);
    TableCodePage& read = pages.emplace_back();
    read.table = tabela->TableName();
    read.page = tabela->CodePageName();
    read.by = *codePage ? TableCodePage::By::Setting : TableCodePage::By::File;
    // A table whose texts seem misread is put to the operator before anything is changed, unless
    // the run was told the code page: nothing misread goes into the store's database unasked.
    const CodePageVerdict verdict = tabela->CodePageJudgement();
    if (*codePage || !verdict.suggested) continue;
    const CodePageQuestion question = CodePageQuestionOf(tabela->TableName(), verdict);
    read.suggested = verdict.suggested;
    read.filePage = verdict.inUse;
    const std::optional<std::string> answer = view_.AskCodePage(question);
    const char* chosen = answer ? CodePageNamed(*answer) : nullptr;
    if (!chosen) {
      read.page.clear();
      read.by = TableCodePage::By::NotChosen;
      tabela->Close();
      throw CodePageNotChosen(CodePageNotChosenText(question), question.details);
    }
    read.by = TableCodePage::By::Operator;
    read.page = chosen;
    // The page the operator chose holds for the rest of the run: the stages open the table again.
    open(*tabela, chosen);
  }
}

// The run's transaction starts with the tables it writes reserved for it, and the run goes on
// only when no other connection is attached: what another connection holds or writes could
// neither be seen by the emptying nor be left as it was. Nothing is changed before this.
void ImportRun::ReserveTarget() {
  Members& m = *m_;
  const auto inUse = [](const std::string& who) {
    return "O banco de dados está sendo usado por outra conexão: " + who +
           "!!!\nFeche o sistema da loja em todas as máquinas (e qualquer outro programa ligado ao banco de "
           "dados) e execute a importação de novo. " +
           kNadaAlterado;
  };
  try {
    m.IBTValdrim.StartTransaction();
  } catch (const ConnectionLostError&) {
    throw;
  } catch (const LockConflictError& e) {
    // Who holds the tables, read in a transaction of its own.
    TIB_Transaction look(m.IB_Valdrim);
    std::string who;
    try {
      who = AttachmentList(OtherAttachments(m.IB_Valdrim, look));
    } catch (const std::exception&) {
    }
    if (!who.empty()) throw UnchangedFailure(inUse(who), e.what());
    throw UnchangedFailure(
        "As tabelas da importação estão reservadas por outra conexão!!!\n"
        "Pode ser outra importação em andamento: espere que ela termine. " +
            std::string(kNadaAlterado),
        e.what());
  } catch (const DatabaseError& e) {
    // Which of the tables the database lacks, read in a transaction of its own.
    TIB_Transaction look(m.IB_Valdrim);
    for (const std::string& tabela : kTabelasReservadas) {
      bool exists = true;
      try {
        TIB_Query q(m.IB_Valdrim, look);
        q.SQLAdd("SELECT COUNT(*) EXISTE FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '" + tabela + "'");
        q.Open();
        exists = q.FieldByName("EXISTE").AsInteger() != 0;
      } catch (const std::exception&) {
      }
      if (!exists) throw TargetNotReady("falta a tabela " + tabela, e);
    }
    throw TargetNotReady("o banco de dados recusou reservar as tabelas da importação", e);
  }
  const std::vector<TIB_Attachment> others = OtherAttachments(m.IB_Valdrim, m.IBTValdrim);
  if (!others.empty()) throw UnchangedFailure(inUse(AttachmentList(others)), {});
}

// Every statement the run will use is prepared before the first delete, so that a table,
// column or generator the target lacks ends the run with the database as it was. A connection
// lost meanwhile is told as what it is, not as a table the database lacks.
void ImportRun::CheckTarget() {
  Members& m = *m_;
  for (const Members::StageTarget& target : m.Targets()) {
    try {
      target.writer->Prepare();
    } catch (const ConnectionLostError&) {
      throw;
    } catch (const std::exception& e) {
      throw TargetNotReady(WhatIsMissing(e, target.writer->Table()), e);
    }
  }
  // The blocks too, when the stages write in blocks, each no larger than its stage.
  for (const Members::StageTarget& target : m.Targets()) {
    if (!target.sink) continue;
    try {
      if (target.source) target.sink->Expect(target.source->RecordCount());
      target.sink->Prepare();
    } catch (const ConnectionLostError&) {
      throw;
    } catch (const std::exception& e) {
      throw TargetNotReady(WhatIsMissing(e, target.writer->Table()), e);
    }
  }
  try {
    m.QCadDesconto.Prepare();
    if (m.Descontos) m.Descontos->Prepare();
  } catch (const ConnectionLostError&) {
    throw;
  } catch (const std::exception& e) {
    throw TargetNotReady(WhatIsMissing(e, "descontoconveniosubsecao"), e);
  }
  // One statement names every generator and every key the run sets them from: one prepare in
  // place of two a generator. Only when the target refuses it is each prepared alone, to tell
  // what is missing.
  std::string todos = "SELECT 0";
  for (const GeneratorOfTable& g : kGeradores) {
    todos += std::string(", GEN_ID(") + g.generator + ", 0), (SELECT MAX(" + g.campo + ") FROM " + g.tabela + ")";
  }
  todos += " FROM RDB$DATABASE";
  std::exception_ptr refused;
  try {
    m.QExec.SQLClear();
    m.QExec.SQLAdd(todos);
    m.QExec.Prepare();
    m.QExec.SQLClear();
    return;
  } catch (const ConnectionLostError&) {
    throw;
  } catch (const std::exception&) {
    refused = std::current_exception();
  }
  for (const GeneratorOfTable& g : kGeradores) {
    try {
      m.QExec.SQLClear();
      m.QExec.SQLAdd(std::string("SELECT GEN_ID(") + g.generator + ", 0) FROM RDB$DATABASE");
      m.QExec.Prepare();
    } catch (const ConnectionLostError&) {
      throw;
    } catch (const std::exception& e) {
      throw TargetNotReady(std::string("falta o gerador ") + g.generator, e);
    }
    try {
      m.QExec.SQLClear();
      m.QExec.SQLAdd(std::string("SELECT MAX(") + g.campo + ") MAXIMO FROM " + g.tabela);
      m.QExec.Prepare();
    } catch (const ConnectionLostError&) {
      throw;
    } catch (const std::exception& e) {
      throw TargetNotReady(WhatIsMissing(e, g.tabela), e);
    }
  }
  m.QExec.SQLClear();
  try {
    std::rethrow_exception(refused);
  } catch (const std::exception& e) {
    throw TargetNotReady("o banco de dados recusou ler os geradores", e);
  }
}

// The backup is made once the target is known to be right and before the first change, so
// that it holds the store's database exactly as the run found it.
void ImportRun::BackUp() {
  if (settings_.backupFile.empty()) return;
  StopWhenAsked();
  view_.SetStatus("Fazendo a cópia de segurança do banco de dados...");
  view_.ProcessMessages();
  try {
    DatabaseBackup(m_->IB_Valdrim).Run(settings_.backupFile, [&](const std::string&) { view_.ProcessMessages(); });
    view_.ReclaimInterrupts();  // the service attach takes them too
  } catch (const std::exception& e) {
    throw UnchangedFailure("Não foi possível fazer a cópia de segurança do banco de dados em " + settings_.backupFile +
                               "!!!\n" + kNadaAlterado,
                           e.what());
  }
  m_->summary.backupFile = settings_.backupFile;
  m_->summary.backupOpenToOthers = IsThisMachine(settings_.server) && OpenToOthers(settings_.backupFile);
}

// The six tables are emptied in the run's transaction; what was in them comes back with any
// rollback.
void ImportRun::EmptyTarget() {
  Members& m = *m_;
  // The six deletes go to the server as one block: one request in place of two a table. When it
  // is refused, nothing of it stays, and the tables are emptied one at a time, so that the one
  // refused is named.
  try {
    m.QExec.SQLClear();
    m.QExec.SQLAdd("EXECUTE BLOCK AS BEGIN");
    for (const char* t : kTabelasEsvaziadas) m.QExec.SQLAdd(std::string("  DELETE FROM ") + t + ";");
    m.QExec.SQLAdd("END");
    m.QExec.ExecSQL();
    return;
  } catch (const ConnectionLostError&) {
    throw;
  } catch (const DatabaseError&) {
  }
  const char* tabela = nullptr;
  try {
    for (const char* t : kTabelasEsvaziadas) {
      tabela = t;
      m.QExec.SQLClear();
      m.QExec.SQLAdd(std::string("DELETE FROM ") + t);
      m.QExec.ExecSQL();
    }
  } catch (const ConnectionLostError&) {
    throw;
  } catch (const LockConflictError& e) {
    throw UnchangedFailure(std::string("A tabela ") + tabela +
                               " está sendo usada por outra conexão!!!\n"
                               "Feche o sistema da loja em todas as máquinas e execute a importação de novo. " +
                               kNadaAlterado,
                           e.what());
  } catch (const DatabaseError& e) {
    throw UnchangedFailure(
        std::string("O banco de dados recusou esvaziar a tabela ") + tabela + "!!!\n" + kNadaAlterado, e.what());
  }
}

void ImportRun::PointSources() {
  for (TTable* tabela : m_->orig.Tabelas()) {
    tabela->Close();
    tabela->SetDatabaseName(view_.FolderText());
  }
}

template <typename Rule>
void ImportRun::Stage(const char* nome, const char* status, TTable& source, TIB_RowWriter& dest, TIB_RowSink& sink,
                      Rule rule, const TField* label, const TField* name) {
  StopWhenAsked();
  StepSummary& step = m_->summary.steps.emplace_back();
  step.name = nome;
  StepClock clock(step);
  view_.SetStatus(status);
  source.Open();
  step.readingNotes = source.ReadingNotes();
  dest.Open();
  view_.GaugeSetProgress(0);
  view_.GaugeSetMaxValue(source.RecordCount());
  view_.ProcessMessages();
  // The stage's rows go to its sink while it runs; the writer's own sink takes them again after
  // it, and the sink forgets what a failed stage left in it.
  sink.Reset();
  dest.SetSink(&sink);
  const OnExit rowsGo([&] {
    dest.SetSink(nullptr);
    sink.Reset();
  });
  std::int64_t accounted = 0;  // records whose outcome the stage has taken back
  std::deque<std::string> names;
  const auto account = [&] {
    std::vector<TIB_RowOutcome> outcomes = sink.TakeOutcomes();
    accounted += static_cast<std::int64_t>(outcomes.size());
    Account(step, dest.Table(), std::move(outcomes), names);
  };
  // Something ends the run: the rows the sink holds are written first, as a run that writes
  // each row alone had written them before the record that failed (a refusal among them ends
  // the run there instead), and the records read are those before the one that ended it.
  const auto fail = [&](std::exception_ptr failure) {
    try {
      sink.Flush();
    } catch (...) {
      failure = std::current_exception();
    }
    account();
    step.read = accounted;
    std::rethrow_exception(failure);
  };
  source.First();
  while (!source.Eof()) {
    NoteOddTexts(step, source);
    // A field that cannot be read is the rule's to report, when the rule reads it.
    const auto read = [](const TField* field) {
      try {
        return field ? field->AsString() : std::string();
      } catch (const std::exception&) {
        return std::string();
      }
    };
    names.push_back(read(name));
    try {
      sink.BeginRecord(read(label));
      rule(sink);
      sink.EndRecord();
    } catch (...) {
      fail(std::current_exception());
    }
    account();
    ++step.read;
    source.Next();
    view_.GaugeAddProgress(1);
    view_.ProcessMessages();
    StopWhenAsked();
  }
  try {
    sink.Flush();
  } catch (...) {
    fail(std::current_exception());
  }
  account();
}

// What became of each record, in the order of the source: written (its cut texts listed), left
// out (listed with why), or skipped.
void ImportRun::Account(StepSummary& step, const std::string& table, std::vector<TIB_RowOutcome> outcomes,
                        std::deque<std::string>& names) {
  for (TIB_RowOutcome& outcome : outcomes) {
    std::string name;
    if (!names.empty()) {
      name = std::move(names.front());
      names.pop_front();
    }
    switch (outcome.kind) {
      case TIB_RowOutcome::Kind::Written:
        NoteWritten(step, table, outcome.key, name, outcome.cuts);
        break;
      case TIB_RowOutcome::Kind::LeftOut:
        m_->summary.droppedProducts.push_back(
            {std::move(outcome.label), std::move(outcome.error), std::move(outcome.reason), std::move(name)});
        ++step.dropped;
        break;
      case TIB_RowOutcome::Kind::NoRow:
        ++step.skipped;
        break;
    }
  }
}

void ImportRun::NoteWritten(StepSummary& step, const std::string& table, const std::string& key,
                            const std::string& name, const std::vector<TIB_CutText>& cuts) {
  ++step.written;
  RunSummary& summary = m_->summary;
  for (const TIB_CutText& cut : cuts) {
    ++step.cut;
    summary.cutTexts.push_back({table, key, cut.column, cut.length, cut.kept, name, cut.read, cut.stored});
  }
}

// Counts the record's texts that hold characters Portuguese text does not use, and lists the
// first ones: a table read in the wrong code page shows that way long before anyone reads the
// store's new system.
void ImportRun::NoteOddTexts(StepSummary& step, const TTable& source) {
  if (source.RecordHasNoOddText()) return;
  RunSummary& summary = m_->summary;
  for (const TField* field : source.Fields()) {
    if (field->DataType() != TFieldType::ftString) continue;
    try {
      if (!field->HasOddCharacters()) continue;
      if (summary.oddTexts.size() < kListedOddTexts)
        summary.oddTexts.push_back({source.TableName(), source.RecNo(), field->FieldName(), field->AsString()});
    } catch (const std::exception&) {
      continue;  // a text that cannot be read is the rule's to report, when the rule reads it
    }
    ++step.odd;
  }
}

void ImportRun::CopyStages() {
  Members& m = *m_;
  OrigTabelas& o = m.orig;

  std::int32_t contadorClientes = 1;
  Stage(
      "Clientes", "Importando clientes...", o.OrigClientes, m.DestClientes, *m.SinkClientes,
      [&](TIB_RowSink&) {
        RegraCliente(o, m.colunasClientes, contadorClientes);
        ++contadorClientes;  // a failed client ends the run: the counter counts the records read
      },
      nullptr, &o.OrigClientesNOMCLIE1);

  Stage(
      "Produtos", "Importando Produtos...", o.OrigProdutos, m.DestProdutos, *m.SinkProdutos,
      [&](TIB_RowSink& sink) {
        // A product that the rules or the database refuse is left out and the stage goes on (its
        // sink leaves out the rows the database refuses); the operator learns of it in the
        // success box. A fault of the database or the connection is no fault of the product:
        // every later one would meet it too, so the run ends there.
        try {
          RegraProduto(o, m.colunasProdutos);
        } catch (const std::exception& e) {
          if (!IsRowFault(e)) throw;
          if (m.DestProdutos.State() == TIB_DatasetState::dssEdit ||
              m.DestProdutos.State() == TIB_DatasetState::dssInsert)
            m.DestProdutos.Cancel();
          sink.LeaveOut(e);
        } catch (...) {
          m.DestProdutos.Cancel();
          sink.LeaveOut(std::runtime_error("Erro desconhecido"));
        }
      },
      &o.OrigProdutosCODMAT03, &o.OrigProdutosDESMAT03);

  GlobalSection();

  Stage(
      "Subseções", "Importando Subclasses...", o.OrigSubSecao, m.DestSubSecao, *m.SinkSubSecao,
      [&](TIB_RowSink&) { RegraSubSecao(o, m.colunasSubSecao); }, nullptr, &o.OrigSubSecaoDESGRU21);

  Stage(
      "Fornecedores", "Importando Fornecedores...", o.OrigFornecedores, m.DestFornecedores, *m.SinkFornecedores,
      [&](TIB_RowSink&) { RegraFornecedor(o, m.colunasFornecedores); }, nullptr, &o.OrigFornecedoresNOMFORN2);

  // Agreement 14 is never imported: its record posts no row. An agreement's discount rows are
  // written after its own row: alone, as it is posted, or held in a block that is sent after the
  // agreements' rows before it.
  std::int64_t descontos = 0;
  if (m.Descontos) m.Descontos->Reset();  // what a failed run left held
  const auto sendDiscounts = [&](TIB_RowSink& sink) {
    sink.Flush();
    descontos += m.Descontos->Flush();
  };
  Stage(
      "Convênios", "Importando Convênios...", o.OrigConvenios, m.DestConvenios, *m.SinkConvenios,
      [&](TIB_RowSink& sink) {
        if (o.OrigConveniosCODCON23.AsInteger() == kConvenioExcluido) return;
        if (!RegraConvenio(o, m.colunasConvenios, m.QCadDesconto)) return;
        if (!m.Descontos) {
          m.QCadDesconto.ExecSQL();
          descontos += m.QCadDesconto.RowsInserted();
          return;
        }
        if (m.Descontos->Full()) sendDiscounts(sink);
        m.Descontos->Add();
      },
      nullptr, &o.OrigConveniosNOMCON23);
  if (m.Descontos) {
    try {
      sendDiscounts(*m.SinkConvenios);
    } catch (...) {
      m.Descontos->Reset();
      throw;
    }
  }
  m.summary.steps.back().discountRows = descontos;
}

// The one row of the global section, on the road of every record: its outcome accounted as the
// stages account theirs.
void ImportRun::GlobalSection() {
  Members& m = *m_;
  StopWhenAsked();
  StepSummary& step = m.summary.steps.emplace_back();
  step.name = "Seção global";
  StepClock clock(step);
  view_.SetStatus("Importando Classes...");
  m.DestSecao.Open();
  TIB_RowSink& sink = m.SinkSecao;
  sink.Reset();
  m.DestSecao.SetSink(&sink);
  const OnExit rowGoes([&] {
    m.DestSecao.SetSink(nullptr);
    sink.Reset();
  });
  sink.BeginRecord({});
  RegraSecaoGlobal(m.DestSecao);
  sink.EndRecord();
  std::deque<std::string> names;  // the section has no name of the source's
  Account(step, m.DestSecao.Table(), sink.TakeOutcomes(), names);
}

// A stop asked for during the generators is obeyed before the commit: the generators' new
// values are undone with the rest.
void ImportRun::ResetGenerators() {
  for (const GeneratorOfTable& g : kGeradores) {
    AlteraGenerator(g.tabela, g.generator, g.campo);
    StopWhenAsked();
  }
}

}  // namespace tarvo
