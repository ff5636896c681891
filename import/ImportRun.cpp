#include "import/ImportRun.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "import/RecordRules.h"
#include "import/OrigTabelas.h"
#include "firebird/IB_Components.h"
#include "firebird/TargetError.h"
#include "import/ValdrimSchema.h"

namespace {

const char* const kFalhaConexao = "Falha ao conectar no banco de dados!!!";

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

ImportSettings ImportSettings::FromEnvironment(std::string programFolder) {
  ImportSettings settings;
  settings.programFolder = std::move(programFolder);
  if (const char* server = std::getenv("VALDRIM_SERVIDOR")) settings.server = server;
  if (const char* password = std::getenv("ISC_PASSWORD")) settings.password = password;
  return settings;
}

// The non-visual members of the import window: the target connection, its transaction, the
// target statements and the source tables. They live as long as the window.
struct ImportRun::Members {
  TIB_Connection IB_Valdrim;
  TIB_Transaction IBTValdrim{IB_Valdrim};
  TIB_RowWriter DestClientes{IB_Valdrim, IBTValdrim, "CLIENTES", valdrim::kColunasClientes};
  TIB_RowWriter DestProdutos{IB_Valdrim, IBTValdrim, "PRODUTOS", valdrim::kColunasProdutos, valdrim::kBlankIsNullProdutos};
  TIB_RowWriter DestSecao{IB_Valdrim, IBTValdrim, "SECAO", valdrim::kColunasSecao};
  TIB_RowWriter DestSubSecao{IB_Valdrim, IBTValdrim, "SUBSECAO", valdrim::kColunasSubSecao};
  TIB_RowWriter DestFornecedores{IB_Valdrim, IBTValdrim, "FORNECEDORES", valdrim::kColunasFornecedores};
  TIB_RowWriter DestConvenios{IB_Valdrim, IBTValdrim, "CONVENIOS", valdrim::kColunasConvenios};
  TIB_Query QExec{IB_Valdrim, IBTValdrim};
  TIB_Query QCadDesconto{IB_Valdrim, IBTValdrim};
  OrigTabelas orig;
  RunSummary summary;
  bool changing = false;  // the run has begun changing the target

  Members() {
    for (const auto& line : valdrim::kSqlCadDesconto) QCadDesconto.SQLAdd(line);
  }
};

ImportRun::ImportRun(ImportView& view, ImportSettings settings)
    : view_(view), settings_(std::move(settings)), m_(std::make_unique<Members>()) {}

ImportRun::~ImportRun() = default;

const RunSummary& ImportRun::Summary() const { return m_->summary; }

void ImportRun::Button1Click() {
  try {
    Run();
  } catch (const std::exception& e) {
    Fail(ErrorReportText(e.what()));
  } catch (...) {
    Fail("Erro desconhecido.");
  }
}

void ImportRun::Fail(const std::string& text) {
  RunSummary& summary = m_->summary;
  summary.error = text;
  summary.outcome = m_->changing && !settings_.dryRun ? RunOutcome::FailedAfterChanges : RunOutcome::FailedUnchanged;
  if (settings_.dryRun) {
    try {
      m_->IBTValdrim.Rollback();
    } catch (...) {
      // The server undoes a transaction that never committed when the attachment ends.
    }
  }
  view_.ShowError(text);
}

void ImportRun::AlteraGenerator(const std::string& Tabela, const std::string& Generator, const std::string& Campo) {
  TIB_Query& q = m_->QExec;
  q.SQLClear();
  q.SQLAdd("SELECT MAX(" + Campo + ") MAXIMO FROM " + Tabela);
  q.Open();
  const std::int32_t maximo = q.FieldByName("MAXIMO").AsInteger();
  q.SQLClear();
  q.SQLAdd("SET GENERATOR " + Generator + " TO " + std::to_string(maximo));
  q.ExecSQL();
  // The server applies SET GENERATOR when the transaction commits; commit now so each
  // generator holds its new value at once, whatever happens to the run afterwards. (A dry
  // run's transaction commits nothing: there the rollback at the end takes the value back.)
  m_->IBTValdrim.CommitRetaining();
  m_->summary.generators.emplace_back(Generator, maximo);
}

void ImportRun::Run() {
  Members& m = *m_;
  OrigTabelas& o = m.orig;
  TTable* const tabelas[] = {&o.OrigClientes, &o.OrigProdutos, &o.OrigSubSecao, &o.OrigFornecedores, &o.OrigConvenios};
  m.summary = RunSummary{};
  m.summary.dryRun = settings_.dryRun;
  m.changing = false;

  view_.SetButtonEnabled(false);
  const std::string databasePath =
      settings_.databasePath.empty() ? settings_.programFolder + "VALDRIM.FDB" : settings_.databasePath;

  std::optional<std::string> password = settings_.password;
  if (!password) {
    password = view_.AskPassword();
    if (!password) {  // the operator gave up: back to idle, as after a failed connection
      m.summary.outcome = RunOutcome::Cancelled;
      view_.SetButtonEnabled(true);
      return;
    }
  }

  m.IB_Valdrim.Disconnect();
  m.IBTValdrim.SetRollbackOnly(settings_.dryRun);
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
    view_.ShowMessage(m.summary.error);
    return;
  }

  // Every source table must open in the folder before anything in the target is emptied:
  // a mistyped folder must not wipe the store's database.
  for (TTable* tabela : tabelas) {
    try {
      tabela->Close();
      tabela->SetDatabaseName(view_.FolderText());
      tabela->Open();
    } catch (const std::exception& e) {
      tabela->Close();
      m.summary.outcome = RunOutcome::FailedUnchanged;
      m.summary.error = ErrorReportText(e.what());
      view_.SetButtonEnabled(true);
      view_.ShowError(m.summary.error);
      return;
    }
  }

  m.changing = true;

  for (const char* tabela : {"CLIENTES", "PRODUTOS", "SECAO", "SUBSECAO", "CONVENIOS", "FORNECEDORES"}) {
    m.QExec.SQLClear();
    m.QExec.SQLAdd(std::string("DELETE FROM ") + tabela);
    m.QExec.ExecSQL();
  }

  for (TTable* tabela : tabelas) {
    tabela->Close();
    tabela->SetDatabaseName(view_.FolderText());
  }

  std::int32_t contadorClientes = 1;

  // The frame every stage follows; `rule` handles one record and tells whether it wrote a row.
  auto stage = [&](const char* nome, const char* status, TTable& source, TIB_RowWriter& dest, auto rule) {
    StepSummary& step = m.summary.steps.emplace_back();
    step.name = nome;
    StepClock clock(step);
    view_.SetStatus(status);
    source.Open();
    dest.Open();
    view_.GaugeSetProgress(0);
    view_.GaugeSetMaxValue(source.RecordCount());
    view_.ProcessMessages();
    source.First();
    while (!source.Eof()) {
      rule(step);
      ++step.read;
      source.Next();
      if (&source == &o.OrigClientes) ++contadorClientes;
      view_.GaugeAddProgress(1);
      view_.ProcessMessages();
    }
  };

  stage("Clientes", "Importando clientes...", o.OrigClientes, m.DestClientes, [&](StepSummary& step) {
    RegraCliente(o, m.DestClientes, contadorClientes);
    ++step.written;
  });

  stage("Produtos", "Importando Produtos...", o.OrigProdutos, m.DestProdutos, [&](StepSummary& step) {
    // A product that fails is left out and the stage goes on; the operator learns of it in
    // the success box.
    auto drop = [&](const std::string& error) {
      if (m.DestProdutos.State() == TIB_DatasetState::dssEdit || m.DestProdutos.State() == TIB_DatasetState::dssInsert)
        m.DestProdutos.Cancel();
      std::string codigo;
      try {
        codigo = o.OrigProdutosCODMAT03.AsString();
      } catch (const std::exception&) {
      }
      m.summary.droppedProducts.push_back({std::move(codigo), error});
      ++step.dropped;
    };
    try {
      RegraProduto(o, m.DestProdutos);
      ++step.written;
    } catch (const DatabaseError& e) {
      // A lost server is no fault of the product: every later one would fail the same way,
      // so the run ends here instead of leaving out the rest of the table.
      if (e.ConnectionLost()) throw;
      drop(e.what());
    } catch (const std::exception& e) {
      drop(e.what());
    } catch (...) {
      drop("Erro desconhecido");
    }
  });

  {
    StepSummary& step = m.summary.steps.emplace_back();
    step.name = "Seção global";
    StepClock clock(step);
    view_.SetStatus("Importando Classes...");
    m.DestSecao.Open();
    RegraSecaoGlobal(m.DestSecao);
    step.written = 1;
  }

  stage("Subseções", "Importando Subclasses...", o.OrigSubSecao, m.DestSubSecao, [&](StepSummary& step) {
    RegraSubSecao(o, m.DestSubSecao);
    ++step.written;
  });

  stage("Fornecedores", "Importando Fornecedores...", o.OrigFornecedores, m.DestFornecedores, [&](StepSummary& step) {
    RegraFornecedor(o, m.DestFornecedores);
    ++step.written;
  });

  stage("Convênios", "Importando Convênios...", o.OrigConvenios, m.DestConvenios, [&](StepSummary& step) {
    if (o.OrigConveniosCODCON23.AsInteger() == kConvenioExcluido) {
      ++step.skipped;
      return;
    }
    RegraConvenio(o, m.DestConvenios, m.QCadDesconto);
    ++step.written;
  });

  AlteraGenerator("CLIENTES", "GEN_CLIENTES_ID", "CODIGO");
  AlteraGenerator("SECAO", "GEN_SECAO_ID", "CODIGO");
  AlteraGenerator("SUBSECAO", "GEN_SUBSECAO_ID", "CODIGO");
  AlteraGenerator("FORNECEDORES", "GEN_FORNECEDORES_ID", "CODIGO");
  AlteraGenerator("CONVENIOS", "GEN_CONVENIOS_ID", "CODIGO");

  // A dry run has done everything the import does; now it gives all of it back.
  if (settings_.dryRun) m.IBTValdrim.Rollback();

  m.summary.outcome = RunOutcome::Succeeded;
  view_.ShowMessage(SuccessText(m.summary), SummaryDetails(m.summary));
  view_.CloseWindow();
}

