// The windows' one presenter, driven through a stand-in of a window's toolkit that keeps what it
// is told and answers what it is asked; the import run behind it is the real one, against the
// real test server, and the reports are real files.
#include "presenter/ImportPresenter.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "FbClientHooks.h"
#include "RunTestSupport.h"
#include "convert/PathText.h"
#include "import/RejectSheet.h"
#include "import/RunReport.h"
#include "presenter/GaugeModel.h"

namespace tarvo::test {
namespace {

namespace fs = std::filesystem;

const char* const kReportLine = "Relatório desta execução: ";

// A window's toolkit without a window: what the presenter shows is kept, what it asks is
// answered from the fields. Its close is a window's: refused while the presenter runs a handler.
class FakeToolkit : public WindowToolkit {
 public:
  struct Shown {
    bool error = false;
    std::string text, details;
  };
  struct Asked {
    std::string text, details, cancel;
    std::vector<std::string> choices;
  };

  ImportPresenter* presenter = nullptr;
  std::string folder;
  std::string reports;
  std::optional<std::string> password;
  std::optional<std::size_t> choice;  // what the choice box answers; nullopt: Cancelar
  bool endRequested = false;
  bool buttonEnabled = true;
  bool open = true;
  int closeRequests = 0;
  int passes = 0;
  int passwordPrompts = 0;
  std::vector<std::string> statuses;
  std::vector<Shown> boxes;
  std::vector<Asked> questions;
  GaugeModel gauge;
  std::function<void()> onPass;

  std::string FolderText() override { return folder; }
  void SetStatus(const std::string& text) override { statuses.push_back(text); }
  void SetButtonEnabled(bool enabled) override { buttonEnabled = enabled; }
  void GaugeSetProgress(int progress) override { gauge.SetProgress(progress); }
  void GaugeSetMaxValue(int maxValue) override { gauge.SetMaxValue(maxValue); }
  void GaugeAddProgress(int value) override { gauge.AddProgress(value); }
  void PassMessages() override {
    ++passes;
    if (onPass) onPass();
  }
  void ShowMessage(const std::string& text, const std::string& details) override {
    boxes.push_back({false, text, details});
  }
  void ShowError(const std::string& text, const std::string& details) override {
    boxes.push_back({true, text, details});
  }
  std::optional<std::string> AskPassword() override {
    ++passwordPrompts;
    return password;
  }
  std::optional<std::size_t> AskChoice(const std::string& text, const std::string& details,
                                       const std::vector<std::string>& choices, const std::string& cancel) override {
    questions.push_back({text, details, cancel, choices});
    return choice;
  }
  void CloseWindow() override {
    ++closeRequests;
    if (presenter->CloseAsked()) open = false;
  }
  std::string ReportsFolder() override { return reports; }
  bool EndRequested() override { return endRequested; }
};

// The reports' path in a box's details: what follows the report's line, which ends them.
std::string ReportPath(const std::string& details) {
  const std::size_t line = details.rfind(kReportLine);
  if (line == std::string::npos) return {};
  return details.substr(line + std::string(kReportLine).size());
}

nlohmann::json ReadReport(const std::string& path) {
  std::ifstream in(PathFromText(path), std::ios::binary);
  if (!in) return nullptr;
  return nlohmann::json::parse(in, nullptr, false);
}

class PresenterTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    toolkit.folder = sourceFolder_.string();
    // Accents in the folder's name: the report's path is UTF-8 text on every system.
    toolkit.reports = PathText(programFolder_ / "relatórios ç");
  }

  // A presenter over the toolkit, as a window makes it.
  std::unique_ptr<ImportPresenter> Make(ImportSettings settings) {
    auto presenter = std::make_unique<ImportPresenter>(toolkit, std::move(settings));
    toolkit.presenter = presenter.get();
    return presenter;
  }

  std::vector<fs::path> Reports() const {
    std::vector<fs::path> files;
    const fs::path folder = PathFromText(toolkit.reports);
    if (fs::exists(folder))
      for (const fs::directory_entry& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    return files;
  }

  FakeToolkit toolkit;
};

// Every way a run can end, as the run tells it: the button, the box, the report and the close
// are the presenter's to decide.
TEST_F(PresenterTest, TheEndOfARunDecidesTheButtonTheBoxTheReportAndTheClose) {
  struct Case {
    const char* what;
    RunOutcome outcome;
    RunEndBox box;
    bool buttonBack;
    bool closes;
  };
  const Case cases[] = {
      {"success",
       RunOutcome::Succeeded,
       {"Importação realizada com sucesso!!!", "Resumo da importação", false},
       false,
       true},
      {"failure, nothing changed", RunOutcome::FailedUnchanged, {"OrigClientes: falta.", "", true}, true, false},
      {"interrupted", RunOutcome::Interrupted, {"A importação foi interrompida!!!", "Resumo", true}, true, false},
      {"commit in doubt", RunOutcome::InDoubt, {"A conexão caiu na confirmação!!!", "", true}, false, false},
      {"no password given", RunOutcome::Cancelled, {}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    toolkit = FakeToolkit();
    toolkit.reports = PathText(programFolder_ / ("relatórios " + std::string(ResultName(c.outcome))));
    auto presenter = Make(Settings());
    toolkit.buttonEnabled = false;  // as the click left it
    RunSummary summary;
    summary.outcome = c.outcome;
    summary.error = c.box.text;
    presenter->RunEnded(summary, c.box);

    EXPECT_EQ(toolkit.buttonEnabled, c.buttonBack);
    EXPECT_EQ(toolkit.open, !c.closes);
    if (c.outcome == RunOutcome::Cancelled) {
      EXPECT_TRUE(toolkit.boxes.empty());
      EXPECT_TRUE(Reports().empty()) << "a run that got no password leaves no report";
      continue;
    }
    ASSERT_EQ(toolkit.boxes.size(), 1u);
    const FakeToolkit::Shown& box = toolkit.boxes.front();
    EXPECT_EQ(box.error, c.box.error);
    EXPECT_EQ(box.text, c.box.text);
    const std::string before = c.box.details.empty() ? std::string() : c.box.details + "\n";
    EXPECT_EQ(box.details.rfind(before + kReportLine, 0), 0u) << box.details;
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(PathFromText(ReportPath(box.details)), Reports().front());
    const nlohmann::json report = ReadReport(ReportPath(box.details));
    EXPECT_EQ(report["result"], ResultName(c.outcome));
    EXPECT_EQ(report["database"], Settings().DatabaseFile());
  }
}

// The system's request to end: no box waits for an answer nobody gives, and the run is told to stop.
TEST_F(PresenterTest, WhenTheSystemAsksToEndNoBoxIsShownAndTheRunStops) {
  auto presenter = Make(Settings());
  toolkit.endRequested = true;
  EXPECT_TRUE(presenter->StopRequested());
  EXPECT_EQ(presenter->AskPassword(), std::nullopt);
  EXPECT_EQ(toolkit.passwordPrompts, 0);
  EXPECT_EQ(presenter->AskCodePage({"MATER03I.DBF", "Qual?", "", {{"CP850", "Ler como CP850"}}}), std::nullopt);
  EXPECT_TRUE(toolkit.questions.empty());
  RunSummary summary;
  summary.outcome = RunOutcome::FailedUnchanged;
  presenter->RunEnded(summary, {"Falha!!!", "", true});
  EXPECT_TRUE(toolkit.boxes.empty());
  EXPECT_EQ(Reports().size(), 1u) << "the report is still written";
}

// A request to close the window while a handler runs waits until the handler has returned,
// however the handler ends; outside a handler the window closes at once.
TEST_F(PresenterTest, ACloseAskedWhileAHandlerRunsWaitsUntilItHasReturned) {
  auto presenter = Make(Settings());
  struct Case {
    const char* what;
    std::function<void()> inside;
    bool closes;
  };
  const Case cases[] = {
      {"one request", [&] { toolkit.CloseWindow(); }, true},
      {"two requests",
       [&] {
         toolkit.CloseWindow();
         toolkit.CloseWindow();
       },
       true},
      {"a request inside a handler inside the handler",
       [&] { presenter->RunDeferringClose([&] { toolkit.CloseWindow(); }); }, true},
      {"no request", [] {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    toolkit.open = true;
    bool openToTheEnd = false;
    presenter->RunDeferringClose([&] {
      EXPECT_TRUE(presenter->HandlerRunning());
      c.inside();
      openToTheEnd = toolkit.open;
    });
    EXPECT_TRUE(openToTheEnd);
    EXPECT_FALSE(presenter->HandlerRunning());
    EXPECT_EQ(toolkit.open, !c.closes);
  }

  toolkit.open = true;
  EXPECT_THROW(presenter->RunDeferringClose([&] {
    toolkit.CloseWindow();
    throw std::runtime_error("falha");
  }),
               std::runtime_error);
  EXPECT_FALSE(toolkit.open) << "a handler that throws still lets the window close";
  EXPECT_FALSE(presenter->HandlerRunning());

  toolkit.open = true;
  toolkit.CloseWindow();
  EXPECT_FALSE(toolkit.open) << "no handler runs: the window closes at once";
}

// The connection failure's box says, when the database it looked for is not on this machine's
// disk, how to name the right one; a remote server's path cannot be looked at from here.
TEST_F(PresenterTest, TheConnectionFailureSaysWhenTheDatabaseIsNotThere) {
  const std::string missing = PathText(programFolder_ / "nao-existe" / "VALDRIM.FDB");
  const std::string hint = "\r\nO banco de dados " + missing +
                           " não existe. Indique o banco com ImportacaoTarvo --banco CAMINHO ou com a variável de "
                           "ambiente VALDRIM_BANCO.";
  const std::string failure = std::string(kConnectionFailureText) + "\r\nI/O error";
  struct Case {
    const char* what;
    std::string server;
    std::string database;
    std::string text;
    bool error;
    bool hinted;
  };
  const Case cases[] = {
      {"this machine's server", "localhost", missing, failure, false, true},
      {"a port of this machine's server", "127.0.0.1/3051", missing, failure, false, true},
      {"direct local access", "", missing, failure, false, true},
      {"another machine's server", "servidor-da-loja", missing, failure, false, false},
      {"the database is there", "localhost", database_, failure, false, false},
      {"another failure", "localhost", missing, "A tabela PRODUTOS está sendo usada!!!", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    toolkit.boxes.clear();
    ImportSettings settings = Settings();
    settings.server = c.server;
    settings.databasePath = c.database;
    auto presenter = Make(settings);
    RunSummary summary;
    summary.outcome = RunOutcome::FailedUnchanged;
    presenter->RunEnded(summary, {c.text, "", c.error});
    ASSERT_EQ(toolkit.boxes.size(), 1u);
    EXPECT_EQ(toolkit.boxes.front().text, c.hinted ? c.text + hint : c.text);
  }
}

// The question of a table's code page: one button per page offered, in their order, and
// "Cancelar"; the answer is the page of the button pressed.
TEST_F(PresenterTest, TheCodePageQuestionOffersOneButtonPerPageAndCancel) {
  auto presenter = Make(Settings());
  const CodePageQuestion question{"MATER03I.DBF",
                                  "Os textos de MATER03I.DBF parecem estar em CP850: \"AÇÚCAR\" e não \"A‡éCAR\".",
                                  "Lidos como CP1252: A‡éCAR\nLidos como CP850: AÇÚCAR",
                                  {{"CP850", "Ler como CP850"}, {"CP1252", "Ler como CP1252"}}};
  struct Case {
    std::optional<std::size_t> pressed;
    std::optional<std::string> page;
  };
  const Case cases[] = {{0, "CP850"}, {1, "CP1252"}, {std::nullopt, std::nullopt}, {7, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pressed ? std::to_string(*c.pressed) : "Cancelar");
    toolkit.questions.clear();
    toolkit.choice = c.pressed;
    EXPECT_EQ(presenter->AskCodePage(question), c.page);
    ASSERT_EQ(toolkit.questions.size(), 1u);
    const FakeToolkit::Asked& asked = toolkit.questions.front();
    EXPECT_EQ(asked.text, question.text);
    EXPECT_EQ(asked.details, question.details);
    EXPECT_EQ(asked.choices, (std::vector<std::string>{"Ler como CP850", "Ler como CP1252"}));
    EXPECT_EQ(asked.cancel, "Cancelar");
  }
}

// The run calls ProcessMessages after every record: a change to what the window shows is
// passed at once, and otherwise the message loop is passed at most once per screen interval.
TEST_F(PresenterTest, MessagesArePassedAtOnceAfterAChangeAndOtherwiseAtTheScreensPace) {
  auto presenter = Make(Settings());
  presenter->ProcessMessages();
  EXPECT_EQ(toolkit.passes, 1) << "the first call passes";
  presenter->ProcessMessages();
  EXPECT_EQ(toolkit.passes, 1) << "nothing changed within the interval";
  for (const auto& change : std::vector<std::function<void()>>{[&] { presenter->SetStatus("Importando Produtos..."); },
                                                               [&] { presenter->GaugeSetProgress(0); },
                                                               [&] { presenter->GaugeSetMaxValue(10); }}) {
    const int before = toolkit.passes;
    change();
    presenter->ProcessMessages();
    EXPECT_EQ(toolkit.passes, before + 1) << "a change is passed by the next call";
  }
  const int before = toolkit.passes;
  presenter->GaugeAddProgress(1);  // a step draws itself: it asks for no pass
  presenter->ProcessMessages();
  EXPECT_EQ(toolkit.passes, before);
  std::this_thread::sleep_for(kScreenInterval + std::chrono::milliseconds(5));
  presenter->ProcessMessages();
  EXPECT_EQ(toolkit.passes, before + 1) << "messages that wait are passed within the interval";
  EXPECT_EQ(toolkit.gauge.Progress(), 1);
  EXPECT_EQ(toolkit.gauge.MaxValue(), 10);
  EXPECT_EQ(toolkit.statuses, std::vector<std::string>{"Importando Produtos..."});
}

// The button with the real run behind it: the button is disabled while the run goes on, the
// box and the report tell how it ended, and a success closes the window once the click's
// handler has returned.
TEST_F(PresenterTest, TheButtonRunsTheImportAndItsEndIsTheRunsOwn) {
  WriteSource({Clientes(3)});
  struct Case {
    const char* what;
    std::function<void(ImportSettings&)> make;
    std::optional<std::string> typed;  // the password box's answer, where the settings have none
    const char* boxStart;              // nullptr: no box
    const char* result;                // the report's; nullptr: no report
    bool buttonBack;
    bool closes;
  };
  const Case cases[] = {
      {"success", [](ImportSettings&) {}, std::nullopt, "Importação realizada com sucesso!!!", "success", false, true},
      {"wrong password", [](ImportSettings& s) { s.password = "senha-errada-4711"; }, std::nullopt,
       kConnectionFailureText, "failed_unchanged", true, false},
      {"the password box cancelled", [](ImportSettings& s) { s.password.reset(); }, std::nullopt, nullptr, nullptr,
       true, false},
      {"the password typed", [](ImportSettings& s) { s.password.reset(); }, Server().Password(),
       "Importação realizada com sucesso!!!", "success", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    toolkit = FakeToolkit();
    toolkit.folder = sourceFolder_.string();
    toolkit.reports = PathText(programFolder_ / ("relatórios " + std::string(c.what)));
    toolkit.password = c.typed;
    ImportSettings settings = Settings();
    c.make(settings);
    auto presenter = Make(settings);
    bool disabledWhileRunning = true;
    bool openWhileRunning = true;
    toolkit.onPass = [&] {
      disabledWhileRunning = disabledWhileRunning && !toolkit.buttonEnabled;
      openWhileRunning = openWhileRunning && toolkit.open;
    };
    presenter->Button1Click();

    EXPECT_TRUE(disabledWhileRunning);
    EXPECT_TRUE(openWhileRunning);
    EXPECT_EQ(toolkit.buttonEnabled, c.buttonBack);
    EXPECT_EQ(toolkit.open, !c.closes);
    EXPECT_FALSE(presenter->HandlerRunning());
    if (!c.boxStart) {
      EXPECT_TRUE(toolkit.boxes.empty());
      EXPECT_TRUE(Reports().empty());
      continue;
    }
    ASSERT_EQ(toolkit.boxes.size(), 1u);
    EXPECT_EQ(toolkit.boxes.front().text.rfind(c.boxStart, 0), 0u) << toolkit.boxes.front().text;
    EXPECT_EQ(toolkit.boxes.front().text.find("senha-errada-4711"), std::string::npos);
    const nlohmann::json report = ReadReport(ReportPath(toolkit.boxes.front().details));
    EXPECT_EQ(report["result"], c.result);
    EXPECT_EQ(report["source_folder"], sourceFolder_.string());
    EXPECT_EQ(presenter->Run().Summary().outcome == RunOutcome::Succeeded, c.closes);
  }
  EXPECT_EQ(Count("CLIENTES"), 3);
}

// The database a window's command line or VALDRIM_BANCO names: the server opens the path as
// given, from a folder of its own, so a relative one is made absolute against the working
// folder, as the console program does; the command line comes before the variable.
TEST_F(PresenterTest, TheDatabaseNamedIsMadeAbsoluteAndTheCommandLineComesFirst) {
  const fs::path here = fs::current_path();
  const std::string dados = PathText(fs::path("dados") / "VALDRIM.FDB");
  const std::string loja = PathText(fs::path("loja") / "VALDRIM.FDB");
  const std::string absolute = PathText(programFolder_ / "VALDRIM.FDB");
  struct Case {
    const char* what;
    const char* variable;  // VALDRIM_BANCO; nullptr: not set
    std::string banco;     // --banco; empty: not given
    std::string database;
  };
  const Case cases[] = {
      {"neither", nullptr, "", "pasta-do-programa/VALDRIM.FDB"},
      {"a relative --banco", nullptr, dados, PathText(here / dados)},
      {"an absolute --banco", nullptr, absolute, absolute},
      {"a relative VALDRIM_BANCO", loja.c_str(), "", PathText(here / loja)},
      {"an empty VALDRIM_BANCO", "", "", "pasta-do-programa/VALDRIM.FDB"},
      {"--banco over VALDRIM_BANCO", loja.c_str(), absolute, absolute},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetVariable(kDatabaseVariable, c.variable);
    WindowArguments arguments;
    arguments.database = c.banco;
    const ImportSettings settings = WindowSettings(arguments, "pasta-do-programa/");
    EXPECT_EQ(settings.DatabaseFile(), c.database);
  }
  SetVariable(kDatabaseVariable, nullptr);
}

// A run that leaves products out and cuts a text: beside its report, the spreadsheet of them,
// named in the line before the report's; the box lists the first few dozen of each and says
// where the rest are. On Linux the folder and both files are their owner's alone, whatever the
// umask.
TEST_F(PresenterTest, BesideTheReportTheSpreadsheetOfWhatWasLeftOutOrCut) {
  const std::size_t refused = kListedInDetails + 2;
  TableSetRows rows{.clientes = Clientes(1)};
  for (std::size_t i = 0; i < refused + 1; ++i)
    rows.produtos.push_back({{"CODMAT03", std::to_string(100 + i)}, {"DESMAT03", "Produto"}, {"GRUMAT03", "A"}});
  rows.produtos.back()["GRUMAT03"] = "1";
  rows.produtos.back()["DESMAT03"] = "PROTETOR SOLAR FPS 50 LOÇÃO HIDRATANTE PELE SECA";
  WriteSource(rows);
#ifndef _WIN32
  const mode_t mask = ::umask(0022);
#endif
  auto presenter = Make(Settings());
  presenter->Button1Click();
#ifndef _WIN32
  ::umask(mask);
#endif
  ASSERT_EQ(toolkit.boxes.size(), 1u);
  const std::string& details = toolkit.boxes.front().details;
  EXPECT_NE(details.find("... e mais 2: veja o relatório desta execução e a planilha ao lado dele"), std::string::npos)
      << details;
  const std::string report = ReportPath(details);
  const std::string sheet = RejectSheetPath(report);
  EXPECT_NE(details.find("\n" + RejectSheetLine(PathText(PathFromText(sheet).make_preferred())) + "\n" + kReportLine),
            std::string::npos)
      << details;
  std::ifstream in(PathFromText(sheet), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.rfind("\xEF\xBB\xBFTabela;Código;Nome;Coluna;Motivo;Texto lido;Texto gravado\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("\r\nPRODUTOS;100;Produto;;não importado: um valor que não é um número inteiro ('A');;\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\r\nPRODUTOS;" + std::to_string(100 + refused) +
                      ";PROTETOR SOLAR FPS 50 LOÇÃO HIDRATANTE PELE SECA;PRODUTO;texto cortado: a coluna guarda 40 dos "
                      "48 caracteres;PROTETOR SOLAR FPS 50 LOÇÃO HIDRATANTE PELE SECA;PROTETOR SOLAR FPS 50 LOÇÃO "
                      "HIDRATANTE P\r\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<std::ptrdiff_t>(refused + 2));
#ifndef _WIN32
  const auto mine = fs::perms::owner_read | fs::perms::owner_write;
  EXPECT_EQ(fs::status(PathFromText(report)).permissions() & fs::perms::all, mine);
  EXPECT_EQ(fs::status(PathFromText(sheet)).permissions() & fs::perms::all, mine);
  EXPECT_EQ(fs::status(PathFromText(toolkit.reports)).permissions() & fs::perms::all, fs::perms::owner_all);
#endif
}

// Without the Firebird client the run asks no password: the box's text says, after the
// connection failure's line, that the Firebird 3 client (64-bit) was not found and what to
// install; the client's own text and the places it was looked for are in the details.
TEST_F(PresenterTest, AMissingClientIsToldBeforeThePasswordIsAsked) {
  ImportSettings settings = Settings();
  settings.password.reset();
  toolkit.password = Server().Password();
  auto presenter = Make(settings);
  firebird::SetClientLibraryNamesForTesting({"libfbclient-nao-existe.so.9"});
  presenter->Button1Click();
  firebird::SetClientLibraryNamesForTesting({});

  EXPECT_EQ(toolkit.passwordPrompts, 0);
  EXPECT_TRUE(toolkit.buttonEnabled) << "the operator may install the client and press again";
  ASSERT_EQ(toolkit.boxes.size(), 1u);
  const FakeToolkit::Shown& box = toolkit.boxes.front();
  EXPECT_FALSE(box.error);
  const std::string first = std::string(kConnectionFailureText) + "\r\nO cliente do Firebird 3 de 64 bits (";
  EXPECT_EQ(box.text.rfind(first, 0), 0u) << box.text;
  EXPECT_NE(box.text.find("não foi encontrado neste computador: instale"), std::string::npos) << box.text;
  EXPECT_EQ(box.text.find("Client DLL"), std::string::npos) << "the box's text is Portuguese";
  EXPECT_EQ(box.details.rfind("Firebird/Interbase Client DLL is not installed\nO programa não encontrou o cliente", 0),
            0u)
      << box.details;
  EXPECT_EQ(ReadReport(ReportPath(box.details))["result"], "failed_unchanged");

  // With the client back, the next press asks the password and imports.
  WriteSource({});
  toolkit.boxes.clear();
  presenter->Button1Click();
  EXPECT_EQ(toolkit.passwordPrompts, 1);
  ASSERT_EQ(toolkit.boxes.size(), 1u);
  EXPECT_EQ(toolkit.boxes.front().text, "Importação realizada com sucesso!!!");
}

}  // namespace
}  // namespace tarvo::test
