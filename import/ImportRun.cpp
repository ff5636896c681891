#include "import/ImportRun.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <sstream>

#include "RecordRules.h"
#include "dbf/CodePage.h"
#include "dbf/TTable.h"
#include "firebird/DatabaseBackup.h"
#include "firebird/IB_Components.h"
#include "firebird/OtherAttachments.h"
#include "firebird/TIB_BlockWriter.h"
#include "firebird/TargetError.h"
#include "import/OrigTabelas.h"
#include "import/ValdrimSchema.h"

namespace {

const char* const kFalhaConexao = "Falha ao conectar no banco de dados!!!";
const char* const kNadaAlterado = "Nada foi alterado no banco de dados.";

// The six tables the run empties, in the order it empties them.
const char* const kTabelasEsvaziadas[] = {"CLIENTES", "PRODUTOS", "SECAO", "SUBSECAO", "CONVENIOS", "FORNECEDORES"};

// The tables the run writes: the six it empties and the discount rows. They are reserved for the
// run's transaction from its start, so that no other connection writes them while it runs.
const std::vector<std::string> kTabelasReservadas = {
    "CLIENTES", "PRODUTOS", "SECAO", "SUBSECAO", "FORNECEDORES", "CONVENIOS", "DESCONTOCONVENIOSUBSECAO"};

// The environment variable with the seconds a request may wait for the server's answer.
const char* const kNoAnswerVariable = "TARVO_ESPERA_DO_SERVIDOR";

// The generators the run sets, each to the highest key of its table.
struct GeneratorOfTable {
  const char* tabela;
  const char* generator;
  const char* campo;
};
const GeneratorOfTable kGeradores[] = {
    {"CLIENTES", "GEN_CLIENTES_ID", "CODIGO"},   {"SECAO", "GEN_SECAO_ID", "CODIGO"},
    {"SUBSECAO", "GEN_SUBSECAO_ID", "CODIGO"},   {"FORNECEDORES", "GEN_FORNECEDORES_ID", "CODIGO"},
    {"CONVENIOS", "GEN_CONVENIOS_ID", "CODIGO"},
};

// A failure that leaves the database as the run found it: shown with its details, and the
// button is enabled again, as after a failed connection.
struct UnchangedFailure {
  std::string text;
  std::string details;
};

// The operator asked the run to stop; it stops at a row boundary.
struct StopRequest {};

// The commit's answer was lost: whether the import was written cannot be known here.
struct InDoubtCommit {
  std::string details;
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

UnchangedFailure TargetNotReady(const std::string& what, const std::exception& e) {
  return {"O banco de dados não está pronto para a importação: " + what + "!!!\n" + kNadaAlterado, e.what()};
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

}  // namespace

std::string ImportSettings::DatabaseFile() const {
  return databasePath.empty() ? programFolder + "VALDRIM.FDB" : databasePath;
}

ImportSettings ImportSettings::FromEnvironment(std::string programFolder) {
  ImportSettings settings;
  settings.programFolder = std::move(programFolder);
  if (const char* server = std::getenv("VALDRIM_SERVIDOR")) settings.server = server;
  if (const char* database = std::getenv(kDatabaseVariable); database && *database) settings.databasePath = database;
  if (const char* password = std::getenv("ISC_PASSWORD")) settings.password = password;
  if (const char* codePage = std::getenv(kCodePageVariable)) settings.codePage = codePage;
  if (const char* seconds = std::getenv(kNoAnswerVariable)) {
    char* end = nullptr;
    const long n = std::strtol(seconds, &end, 10);
    if (end != seconds && *end == '\0' && n > 0 && n <= 24 * 3600) settings.noAnswer = std::chrono::seconds(n);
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

  // The stages that send their rows in blocks, when the settings ask for blocks.
  std::unique_ptr<TIB_BlockWriter> BlocoClientes, BlocoProdutos, BlocoSubSecao, BlocoFornecedores;

  // What the stage did for each record since the last block was sent, in the order of the
  // source: a row kept in the block, or a product left out before it reached the block.
  struct PendingRow {
    bool inBlock = false;
    std::string key;  // the row's CODIGO and its cut texts, as posted
    std::vector<TIB_CutText> cuts;
    std::string codigo;  // the source's code of a product, and why it was left out
    std::string error;
  };
  std::vector<PendingRow> pending;
  bool batching = false;  // a block stage is running: products left out wait in `pending`

  std::array<TIB_RowWriter*, 6> Writers() {
    return {&DestClientes, &DestProdutos, &DestSecao, &DestSubSecao, &DestFornecedores, &DestConvenios};
  }
  // The block writers of the stages written in blocks; all null when the run goes row by row.
  std::array<TIB_BlockWriter*, 4> Blocks() {
    return {BlocoClientes.get(), BlocoProdutos.get(), BlocoSubSecao.get(), BlocoFornecedores.get()};
  }

  Members() {
    for (const auto& line : valdrim::kSqlCadDesconto) QCadDesconto.SQLAdd(line);
    // A product left out must leave nothing behind in the run's one transaction, also when its
    // insert ran and only its count was wrong.
    DestProdutos.SetRowSavepoint(true);
  }
};

ImportRun::ImportRun(ImportView& view, ImportSettings settings)
    : view_(view), settings_(std::move(settings)), m_(std::make_unique<Members>()) {
  if (settings_.rowsPerBlock > 1) {
    Members& m = *m_;
    const int n = settings_.rowsPerBlock;
    m.BlocoClientes = std::make_unique<TIB_BlockWriter>(m.DestClientes, n, false);
    // A product the database refuses is left out and the stage goes on: inside a block too.
    m.BlocoProdutos = std::make_unique<TIB_BlockWriter>(m.DestProdutos, n, true);
    m.BlocoSubSecao = std::make_unique<TIB_BlockWriter>(m.DestSubSecao, n, false);
    m.BlocoFornecedores = std::make_unique<TIB_BlockWriter>(m.DestFornecedores, n, false);
  }
}

ImportRun::~ImportRun() = default;

const RunSummary& ImportRun::Summary() const { return m_->summary; }

void ImportRun::Button1Click() {
  // A request the watch cancelled ends the run as its reason says, whatever step it was in.
  const auto cancelled = [this](const std::string& details) {
    switch (m_->IB_Valdrim.Cancelled()) {
      case TIB_Cancel::Stopped:
        Interrupt();
        return true;
      case TIB_Cancel::NoAnswer:
        FailUnchanged(NoAnswerText(), details);
        return true;
      case TIB_Cancel::None:
        break;
    }
    return false;
  };
  try {
    Run();
  } catch (const StopRequest&) {
    Interrupt();
  } catch (const UnchangedFailure& f) {
    if (!cancelled(f.details)) FailUnchanged(f.text, f.details);
  } catch (const InDoubtCommit& d) {
    InDoubt(d.details);
  } catch (const std::exception& e) {
    if (!cancelled(e.what())) FailUnchanged(ErrorReportText(e.what()) + "\n" + kNadaAlterado, {});
  } catch (...) {
    FailUnchanged(std::string("Erro desconhecido.\n") + kNadaAlterado, {});
  }
}

std::string ImportRun::NoAnswerText() const {
  return "O servidor do banco de dados não respondeu em " + std::to_string(settings_.noAnswer.count()) +
         " s: a importação foi cancelada!!!\nVerifique a rede e o servidor e execute a importação de novo. " +
         kNadaAlterado;
}

void ImportRun::EndTransaction() noexcept {
  // Nothing of the run was committed: all of it is undone. When the connection is gone, the
  // server undoes it on its own, as it does for every transaction that never committed.
  try {
    m_->IBTValdrim.Rollback();
  } catch (...) {
  }
}

void ImportRun::FailUnchanged(const std::string& text, const std::string& details) {
  RunSummary& summary = m_->summary;
  EndTransaction();
  summary.error = text;
  summary.outcome = RunOutcome::FailedUnchanged;
  view_.SetButtonEnabled(true);
  view_.ShowError(text, details);
}

void ImportRun::Interrupt() {
  RunSummary& summary = m_->summary;
  EndTransaction();
  summary.outcome = RunOutcome::Interrupted;
  summary.error = InterruptedText(summary);
  view_.SetButtonEnabled(true);
  view_.ShowError(summary.error, SummaryDetails(summary));
}

void ImportRun::InDoubt(const std::string& details) {
  RunSummary& summary = m_->summary;
  EndTransaction();
  summary.outcome = RunOutcome::InDoubt;
  summary.error = InDoubtText(summary);
  view_.ShowError(summary.error, details + "\n" + SummaryDetails(summary));
}

void ImportRun::StopWhenAsked() {
  if (view_.StopRequested()) throw StopRequest{};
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
  m.summary.dryRun = settings_.dryRun;

  view_.SetButtonEnabled(false);
  if (!Connect()) return;
  OpenSources();
  ReserveTarget();
  CheckTarget();
  BackUp();
  StopWhenAsked();
  EmptyTarget();
  PointSources();
  CopyStages();
  StopWhenAsked();
  ResetGenerators();
  Finish();

  m.summary.outcome = RunOutcome::Succeeded;
  view_.ShowMessage(SuccessText(m.summary), SummaryDetails(m.summary));
  view_.CloseWindow();
}

// The whole import is one transaction: it is committed here, once, or, for a dry run, rolled
// back, which leaves the database as the run found it.
void ImportRun::Finish() {
  Members& m = *m_;
  if (settings_.dryRun) {
    m.IBTValdrim.Rollback();
    return;
  }
  // The commit is let finish even when the operator asks to stop now: its outcome must be known.
  m.IB_Valdrim.SetStoppable(false);
  try {
    m.IBTValdrim.Commit();
  } catch (const DatabaseError& e) {
    // The request may have reached the server and been carried out; only its answer was lost.
    if (e.ConnectionLost()) throw InDoubtCommit{e.what()};
    throw;
  }
  m.summary.changed = true;
}

bool ImportRun::Connect() {
  Members& m = *m_;
  const std::string databasePath = settings_.DatabaseFile();

  std::optional<std::string> password = settings_.password;
  if (!password) {
    password = view_.AskPassword();
    if (!password) {  // the operator gave up: back to idle, as after a failed connection
      m.summary.outcome = RunOutcome::Cancelled;
      view_.SetButtonEnabled(true);
      return false;
    }
  }

  try {
    m.IB_Valdrim.Disconnect();
  } catch (const std::exception&) {
    // The attachment of an earlier run whose connection was lost cannot be detached; it is
    // forgotten, and the server ends it on its own.
  }
  m.IBTValdrim.SetRollbackOnly(settings_.dryRun);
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
  } catch (const std::exception& e) {
    m.summary.outcome = RunOutcome::FailedUnchanged;
    m.summary.error = std::string(kFalhaConexao) + "\r\n" + e.what();
    view_.SetButtonEnabled(true);
    // A missing client library tells in the details where it was looked for.
    const auto* missing = dynamic_cast<const ClientLibraryMissing*>(&e);
    view_.ShowMessage(m.summary.error, missing ? missing->Details() : std::string());
    return false;
  }
  return true;
}

// Every source table must open in the folder before anything in the target is emptied: a
// mistyped folder must not wipe the store's database.
void ImportRun::OpenSources() {
  const char* codePage = "";
  if (!settings_.codePage.empty()) {
    codePage = CodePageNamed(settings_.codePage);
    if (codePage == nullptr)
      throw UnchangedFailure{"A página de código " + settings_.codePage +
                                 " não é conhecida!!!\nUse uma destas: " + KnownCodePageNames() + ".\n" + kNadaAlterado,
                             {}};
  }
  for (TTable* tabela : m_->orig.Tabelas()) {
    try {
      tabela->Close();
      tabela->SetCodePage(codePage);
      tabela->SetDatabaseName(view_.FolderText());
      tabela->Open();
    } catch (const std::exception& e) {
      tabela->Close();
      throw UnchangedFailure{ErrorReportText(e.what()), {}};
    }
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
  } catch (const DatabaseError& e) {
    if (e.ConnectionLost()) throw;
    // Who holds the tables, or which of them the database lacks, read in a transaction of its own.
    TIB_Transaction look(m.IB_Valdrim);
    if (e.LockConflict()) {
      std::string who;
      try {
        who = AttachmentList(OtherAttachments(m.IB_Valdrim, look));
      } catch (const std::exception&) {
      }
      if (!who.empty()) throw UnchangedFailure{inUse(who), e.what()};
      throw UnchangedFailure{
          "As tabelas da importação estão reservadas por outra conexão!!!\n"
          "Pode ser outra importação em andamento: espere que ela termine. " +
              std::string(kNadaAlterado),
          e.what()};
    }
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
  if (!others.empty()) throw UnchangedFailure{inUse(AttachmentList(others)), {}};
}

// Every statement the run will use is prepared before the first delete, so that a table,
// column or generator the target lacks ends the run with the database as it was.
void ImportRun::CheckTarget() {
  Members& m = *m_;
  for (TIB_RowWriter* dest : m.Writers()) {
    try {
      dest->Prepare();
    } catch (const std::exception& e) {
      throw TargetNotReady(WhatIsMissing(e, dest->Table()), e);
    }
  }
  for (TIB_BlockWriter* block : m.Blocks()) {
    if (!block) continue;
    try {
      block->Prepare();
    } catch (const std::exception& e) {
      throw TargetNotReady(WhatIsMissing(e, block->Table()), e);
    }
  }
  try {
    m.QCadDesconto.Prepare();
  } catch (const std::exception& e) {
    throw TargetNotReady(WhatIsMissing(e, "descontoconveniosubsecao"), e);
  }
  for (const GeneratorOfTable& g : kGeradores) {
    try {
      m.QExec.SQLClear();
      m.QExec.SQLAdd(std::string("SELECT GEN_ID(") + g.generator + ", 0) FROM RDB$DATABASE");
      m.QExec.Prepare();
    } catch (const std::exception& e) {
      throw TargetNotReady(std::string("falta o gerador ") + g.generator, e);
    }
    try {
      m.QExec.SQLClear();
      m.QExec.SQLAdd(std::string("SELECT MAX(") + g.campo + ") MAXIMO FROM " + g.tabela);
      m.QExec.Prepare();
    } catch (const std::exception& e) {
      throw TargetNotReady(WhatIsMissing(e, g.tabela), e);
    }
  }
  m.QExec.SQLClear();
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
  } catch (const std::exception& e) {
    throw UnchangedFailure{"Não foi possível fazer a cópia de segurança do banco de dados em " + settings_.backupFile +
                               "!!!\n" + kNadaAlterado,
                           e.what()};
  }
  m_->summary.backupFile = settings_.backupFile;
}

// The six tables are emptied in the run's transaction; what was in them comes back with any
// rollback.
void ImportRun::EmptyTarget() {
  Members& m = *m_;
  const char* tabela = nullptr;
  try {
    for (const char* t : kTabelasEsvaziadas) {
      tabela = t;
      m.QExec.SQLClear();
      m.QExec.SQLAdd(std::string("DELETE FROM ") + t);
      m.QExec.ExecSQL();
    }
  } catch (const DatabaseError& e) {
    if (e.ConnectionLost()) throw;
    if (e.LockConflict())
      throw UnchangedFailure{std::string("A tabela ") + tabela +
                                 " está sendo usada por outra conexão!!!\n"
                                 "Feche o sistema da loja em todas as máquinas e execute a importação de novo. " +
                                 kNadaAlterado,
                             e.what()};
    throw UnchangedFailure{
        std::string("O banco de dados recusou esvaziar a tabela ") + tabela + "!!!\n" + kNadaAlterado, e.what()};
  }
}

void ImportRun::PointSources() {
  for (TTable* tabela : m_->orig.Tabelas()) {
    tabela->Close();
    tabela->SetDatabaseName(view_.FolderText());
  }
}

template <typename Rule>
void ImportRun::Stage(const char* nome, const char* status, TTable& source, TIB_RowWriter& dest, Rule rule,
                      TIB_BlockWriter* block, const TField* sourceKey) {
  StopWhenAsked();
  StepSummary& step = m_->summary.steps.emplace_back();
  step.name = nome;
  StepClock clock(step);
  view_.SetStatus(status);
  source.Open();
  dest.Open();
  view_.GaugeSetProgress(0);
  view_.GaugeSetMaxValue(source.RecordCount());
  view_.ProcessMessages();
  source.First();
  if (!block) {
    while (!source.Eof()) {
      NoteOddTexts(step, source);
      if (rule(step)) NotePosted(step, dest);
      ++step.read;
      source.Next();
      view_.GaugeAddProgress(1);
      view_.ProcessMessages();
      StopWhenAsked();
    }
    return;
  }

  // In blocks: the rule's Post checks each row and keeps it in the block; a full block is sent
  // to the server.
  Members& m = *m_;
  struct Batching {
    Members& m;
    TIB_BlockWriter& block;
    ~Batching() {
      block.Detach();
      block.Clear();
      m.pending.clear();
      m.batching = false;
    }
  } batching{m, *block};
  block->Clear();
  m.pending.clear();
  block->Attach();
  m.batching = true;
  while (!source.Eof()) {
    NoteOddTexts(step, source);
    bool posted = false;
    try {
      posted = rule(step);
    } catch (...) {
      // A record that ends the run: the rows before it are written first, as the row-by-row
      // import had written them (a refusal among them ends the run there instead).
      FlushBlock(step, dest, *block, sourceKey != nullptr);
      throw;
    }
    if (posted) {
      Members::PendingRow& row = m.pending.emplace_back();
      row.inBlock = true;
      row.key = dest.PostedKey();
      row.cuts = dest.PostedCuts();
      if (sourceKey) {
        try {
          row.codigo = sourceKey->AsString();
        } catch (const std::exception&) {
        }
      }
    }
    ++step.read;
    source.Next();
    view_.GaugeAddProgress(1);
    view_.ProcessMessages();
    if (block->Full()) FlushBlock(step, dest, *block, sourceKey != nullptr);
    StopWhenAsked();
  }
  FlushBlock(step, dest, *block, sourceKey != nullptr);
}

// Sends the block, then accounts for each of its records in the order of the source. A row the
// block could not write (refused inside it, or the whole block failed) is written again alone
// through the row writer, as the row-by-row import writes every row: a refused product is left
// out with that import's own message, and in the other stages the first refused row ends the run
// (the rows before it written, and taken back with the rest, as row by row).
void ImportRun::FlushBlock(StepSummary& step, TIB_RowWriter& dest, TIB_BlockWriter& block, bool dropRefused) {
  Members& m = *m_;
  const std::vector<char>* refused = nullptr;
  if (block.Pending() > 0) {
    try {
      refused = &block.Flush();
    } catch (const TransactionError&) {
      throw;
    } catch (const DatabaseError& e) {
      if (e.ConnectionLost()) throw;
      // Nothing of the block stays: its rows are written one at a time.
    }
  }
  std::vector<Members::PendingRow> rows;
  rows.swap(m.pending);
  m.batching = false;  // products left out from here on are listed at once
  // Each record of the block was counted as read when the stage kept it; a row that ends the
  // run leaves the count where the row-by-row import leaves it: the records before it.
  const std::int64_t readBefore = step.read - static_cast<std::int64_t>(rows.size());
  std::size_t entry = 0;
  struct ReadCount {
    StepSummary& step;
    const std::int64_t& readBefore;
    const std::size_t& entry;
    const std::size_t total;
    ~ReadCount() {
      if (entry < total) step.read = readBefore + static_cast<std::int64_t>(entry);
    }
  } readCount{step, readBefore, entry, rows.size()};
  int at = 0;
  for (; entry < rows.size(); ++entry) {
    Members::PendingRow& row = rows[entry];
    if (!row.inBlock) {
      DropProduct(step, std::move(row.codigo), std::move(row.error));
      continue;
    }
    const int r = at++;
    if (refused && !(*refused)[static_cast<std::size_t>(r)]) {
      NoteWritten(step, dest.Table(), row.key, row.cuts);
      continue;
    }
    if (!dropRefused) {
      block.PostAlone(r);
      NotePosted(step, dest);
      continue;
    }
    try {
      block.PostAlone(r);
      NotePosted(step, dest);
    } catch (const TransactionError&) {
      throw;
    } catch (const DatabaseError& e) {
      if (!e.RowRefused()) throw;
      DropProduct(step, std::move(row.codigo), e.what());
    } catch (const std::exception& e) {
      DropProduct(step, std::move(row.codigo), e.what());
    }
  }
  block.Clear();
  m.batching = true;
}

void ImportRun::DropProduct(StepSummary& step, std::string codigo, std::string error) {
  Members& m = *m_;
  if (m.batching) {
    Members::PendingRow& row = m.pending.emplace_back();
    row.codigo = std::move(codigo);
    row.error = std::move(error);
    return;
  }
  m.summary.droppedProducts.push_back({std::move(codigo), std::move(error)});
  ++step.dropped;
}

// Counts a posted row's cut texts, and lists the first ones.
void ImportRun::NotePosted(StepSummary& step, const TIB_RowWriter& dest) {
  NoteWritten(step, dest.Table(), dest.PostedKey(), dest.PostedCuts());
}

void ImportRun::NoteWritten(StepSummary& step, const std::string& table, const std::string& key,
                            const std::vector<TIB_CutText>& cuts) {
  ++step.written;
  RunSummary& summary = m_->summary;
  for (const TIB_CutText& cut : cuts) {
    ++step.cut;
    if (summary.cutTexts.size() < kListedCutTexts)
      summary.cutTexts.push_back({table, key, cut.column, cut.length, cut.kept});
  }
}

// Counts the record's texts that hold characters Portuguese text does not use, and lists the
// first ones: a table read in the wrong code page shows that way long before anyone reads the
// store's new system.
void ImportRun::NoteOddTexts(StepSummary& step, const TTable& source) {
  if (source.RecordHasNoOddText()) return;
  if (const char* guess = source.BetterCodePageName(); guess && step.codePageGuess.empty()) {
    step.table = source.TableName();
    step.codePageRead = source.CodePageName();
    step.codePageGuess = guess;
  }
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
  const ColunasCliente colunasClientes(m.DestClientes);
  Stage(
      "Clientes", "Importando clientes...", o.OrigClientes, m.DestClientes,
      [&](StepSummary&) {
        RegraCliente(o, colunasClientes, contadorClientes);
        ++contadorClientes;  // a failed client ends the run: the counter counts the records read
        return true;
      },
      m.BlocoClientes.get());

  const ColunasProduto colunasProdutos(m.DestProdutos);
  Stage(
      "Produtos", "Importando Produtos...", o.OrigProdutos, m.DestProdutos,
      [&](StepSummary& step) {
        // A product that the rules or the database refuse is left out and the stage goes on; the
        // operator learns of it in the success box. A fault of the database or the connection is
        // no fault of the product: every later one would meet it too, so the run ends there.
        auto drop = [&](const std::string& error) {
          if (m.DestProdutos.State() == TIB_DatasetState::dssEdit ||
              m.DestProdutos.State() == TIB_DatasetState::dssInsert)
            m.DestProdutos.Cancel();
          std::string codigo;
          try {
            codigo = o.OrigProdutosCODMAT03.AsString();
          } catch (const std::exception&) {
          }
          DropProduct(step, std::move(codigo), error);
          return false;
        };
        try {
          RegraProduto(o, colunasProdutos);
          return true;
        } catch (const TransactionError&) {
          throw;
        } catch (const DatabaseError& e) {
          if (!e.RowRefused()) throw;
          return drop(e.what());
        } catch (const std::exception& e) {
          return drop(e.what());
        } catch (...) {
          return drop("Erro desconhecido");
        }
      },
      m.BlocoProdutos.get(), &o.OrigProdutosCODMAT03);

  {
    StopWhenAsked();
    StepSummary& step = m.summary.steps.emplace_back();
    step.name = "Seção global";
    StepClock clock(step);
    view_.SetStatus("Importando Classes...");
    m.DestSecao.Open();
    RegraSecaoGlobal(m.DestSecao);
    NotePosted(step, m.DestSecao);
  }

  const ColunasSubSecao colunasSubSecao(m.DestSubSecao);
  Stage(
      "Subseções", "Importando Subclasses...", o.OrigSubSecao, m.DestSubSecao,
      [&](StepSummary&) {
        RegraSubSecao(o, colunasSubSecao);
        return true;
      },
      m.BlocoSubSecao.get());

  const ColunasFornecedor colunasFornecedores(m.DestFornecedores);
  Stage(
      "Fornecedores", "Importando Fornecedores...", o.OrigFornecedores, m.DestFornecedores,
      [&](StepSummary&) {
        RegraFornecedor(o, colunasFornecedores);
        return true;
      },
      m.BlocoFornecedores.get());

  const ColunasConvenio colunasConvenios(m.DestConvenios);
  Stage("Convênios", "Importando Convênios...", o.OrigConvenios, m.DestConvenios, [&](StepSummary& step) {
    if (o.OrigConveniosCODCON23.AsInteger() == kConvenioExcluido) {
      ++step.skipped;
      return false;
    }
    RegraConvenio(o, colunasConvenios, m.QCadDesconto);
    return true;
  });
}

void ImportRun::ResetGenerators() {
  for (const GeneratorOfTable& g : kGeradores) AlteraGenerator(g.tabela, g.generator, g.campo);
}
