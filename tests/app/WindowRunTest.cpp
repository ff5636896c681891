// The import window with the real run behind it and a real Firebird server: what ends the
// program. A close request ends it after every box a run ends with, and the system's request
// to end (SIGTERM, as at a logout) ends it too, also once the run has connected, when the
// Firebird client library has put its own signal handlers in place.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ClientHooks.h"
#include "FirebirdServer.h"
#include "app/SystemEnd.h"
#include "app/UImportacaoTarvo.h"
#include "support/dbf/DbfWriter.h"

using namespace tarvo;

namespace fs = std::filesystem;
using namespace tarvo::test;

namespace {

std::vector<DbfRow> Clientes(int n) {
  std::vector<DbfRow> rows;
  for (int i = 1; i <= n; ++i) rows.push_back({{"NOMCLIE1", "Cliente " + std::to_string(i)}});
  return rows;
}

std::vector<DbfRow> Produtos(int n) {
  std::vector<DbfRow> rows;
  for (int i = 1; i <= n; ++i)
    rows.push_back({{"CODMAT03", std::to_string(100000 + i)}, {"DESMAT03", "Produto"}, {"GRUMAT03", "1"}});
  return rows;
}

void Resize(const fs::path& file, std::uintmax_t size) { fs::resize_file(file, size); }

std::vector<std::uint8_t> Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class WindowRunTest : public testing::Test {
 public:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string stem = std::string(info->name());
    for (char& c : stem)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
    folder = fs::path(Server().Root()) / "programs" / stem;
    fs::remove_all(folder);
    fs::create_directories(folder);
    ::chmod(folder.parent_path().c_str(), 0777);
    ::chmod(folder.c_str(), 0777);
    Server().CreateDatabase((folder / "VALDRIM.FDB").string());
    store = folder / "DADOS";
    WriteTableSet(store, {Clientes(40), Produtos(30), {}, {}, {}});
    qputenv("XDG_DATA_HOME", (folder / "dados").string().c_str());
  }
  void TearDown() override { fs::remove_all(folder); }

  ImportSettings Settings() const {
    ImportSettings s;
    s.programFolder = folder.string() + "/";
    s.server = Server().ServerString();
    s.password = Server().Password();
    return s;
  }

  fs::path folder, store;
};

// Runs the message loop until the application is told to end, as the program's main does;
// 99 when it was still running after `limit` ms.
int RunMessageLoop(int limit) {
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  guard.start(limit);
  return QApplication::exec();
}

// The operator's way through one run: the button, Return on the box that ends the run, then
// the window's close button (the request the window system sends, not a call of close()).
// Tells the box's text, and whether the message loop ended within 5 s of the close request.
struct Ending {
  std::string box;
  int loop = -1;
};
Ending PressAnswerAndClose(TFrmImportacaoTarvo& window) {
  Ending ending;
  window.show();
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    poll.stop();
    ending.box = box->text().toStdString();
    QTest::keyClick(box, Qt::Key_Return);
  });
  poll.start();
  QTimer::singleShot(0, &window, [&] {
    QTest::mouseClick(window.Button1, Qt::LeftButton);
    // Back from the run: the box was answered (or the run closed the window itself).
    QTimer::singleShot(50, &window, [&] {
      if (QWindow* handle = window.windowHandle()) handle->close();
    });
  });
  ending.loop = RunMessageLoop(5000);
  return ending;
}

TEST_F(WindowRunTest, ACloseRequestEndsTheProgramAfterEveryBoxARunEndsWith) {
  struct Case {
    const char* what;
    std::function<void(WindowRunTest&, ImportSettings&)> make;
    const char* boxStart;
  };
  const std::vector<Case> cases = {
      {"success", [](WindowRunTest&, ImportSettings&) {}, "Importação realizada com sucesso!!!"},
      {"wrong password", [](WindowRunTest&, ImportSettings& s) { s.password = "errada"; },
       "Falha ao conectar no banco de dados!!!"},
      {"folder that does not exist", [](WindowRunTest& t, ImportSettings&) { fs::remove_all(t.store); },
       "OrigClientes: "},
      {"missing products table", [](WindowRunTest& t, ImportSettings&) { fs::remove(t.store / "MATER03I.DBF"); },
       "OrigProdutos: "},
      {"empty products table", [](WindowRunTest& t, ImportSettings&) { Resize(t.store / "MATER03I.DBF", 0); },
       "OrigProdutos: "},
      {"products table whose header is cut",
       [](WindowRunTest& t, ImportSettings&) { Resize(t.store / "MATER03I.DBF", 20); }, "OrigProdutos: "},
      {"products table cut in the middle of a record",
       [](WindowRunTest& t, ImportSettings&) {
         const fs::path file = t.store / "MATER03I.DBF";
         const std::vector<std::uint8_t> bytes = Bytes(file);
         const std::size_t header = bytes[kDbfHeaderLengthAt] | bytes[kDbfHeaderLengthAt + 1] << 8;
         const std::size_t record = bytes[kDbfRecordLengthAt] | bytes[kDbfRecordLengthAt + 1] << 8;
         Resize(file, header + 12 * record + record / 2);
       },
       "OrigProdutos: "},
      {"clients table whose header counts 10 times its records, cut short without the end-of-file mark",
       [](WindowRunTest& t, ImportSettings&) {
         const fs::path file = t.store / "CLIEN01I.DBF";
         std::vector<std::uint8_t> bytes = Bytes(file);
         bytes.pop_back();  // the mark
         PutU32(bytes, kDbfRecordCountAt, 400);
         WriteBytes(file, bytes);
       },
       "OrigClientes: "},
      {"code page nobody knows", [](WindowRunTest&, ImportSettings& s) { s.codePage = "CP9999"; },
       "A página de código CP9999 não é conhecida!!!"},
      {"a client the database refuses",
       [](WindowRunTest& t, ImportSettings&) {
         WriteTableSet(t.store, {{{{"NOMCLIE1", "Cliente"}, {"ESTCLIE1", "SP"}}}, {}, {}, {}, {}});
         Server().Isql((t.folder / "VALDRIM.FDB").string(),
                       "ALTER TABLE CLIENTES ADD CONSTRAINT SEM_SP CHECK (ESTADORESIDENCIAL <> 'SP');\nCOMMIT;\n");
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    ImportSettings settings = Settings();
    c.make(*this, settings);
    TFrmImportacaoTarvo window(settings);
    window.Edit1->setText(QString::fromStdString(store.string()));
    const Ending ending = PressAnswerAndClose(window);
    EXPECT_EQ(ending.box.rfind(c.boxStart, 0), 0u) << ending.box;
    EXPECT_EQ(ending.loop, 0) << "the program was still running 5 s after the close request";
    EXPECT_FALSE(window.isVisible());
  }
}

// The commit's answer lost on its way back, the commit carried out or not: the window's box
// tells what the run found when it read the database again, and the database agrees. (It stands
// before the tests of the system's request to end, after which no run of the process starts.)
TEST_F(WindowRunTest, ACommitWhoseAnswerIsLostEndsWithTheBoxOfWhatTheDatabaseHolds) {
  using tarvo::firebird::FbClient;
  using Commit = decltype(FbClient::commit_transaction);
  using Prepare = decltype(FbClient::dsql_prepare);
  // The run's commit is the first after its last generator statement.
  static bool landed, armed, lost;
  for (const bool commitLands : {true, false}) {
    SCOPED_TRACE(commitLands ? "landed" : "not landed");
    TearDown();
    SetUp();
    const std::string database = (folder / "VALDRIM.FDB").string();
    Server().Isql(database, "INSERT INTO CLIENTES (CODIGO, NOME) VALUES (901, 'Antigo'); COMMIT;");
    landed = commitLands;
    armed = lost = false;
    ClientWrapper<Prepare> watch(
        &FbClient::dsql_prepare,
        [](ISC_STATUS* status, isc_tr_handle* tr, isc_stmt_handle* statement, unsigned short length,
           const ISC_SCHAR* sql, unsigned short dialect, XSQLDA* out) -> ISC_STATUS {
          if (std::strncmp(sql, "SET GENERATOR GEN_CONVENIOS_ID", 30) == 0) armed = true;
          return ClientWrapper<Prepare>::real(status, tr, statement, length, sql, dialect, out);
        });
    ClientWrapper<Commit> lose(&FbClient::commit_transaction, [](ISC_STATUS* status, isc_tr_handle* tr) -> ISC_STATUS {
      if (!armed || lost) return ClientWrapper<Commit>::real(status, tr);
      lost = true;
      if (landed) ClientWrapper<Commit>::real(status, tr);
      LoseTheAnswer(status);
      return status[1];
    });
    ImportSettings settings = Settings();
    settings.reconnectEvery = std::chrono::milliseconds(300);
    TFrmImportacaoTarvo window(settings);
    window.Edit1->setText(QString::fromStdString(store.string()));
    const Ending ending = PressAnswerAndClose(window);
    EXPECT_EQ(ending.loop, 0);
    const auto count = Server().QueryValue(database, "SELECT COUNT(*) FROM CLIENTES");
    if (commitLands) {
      EXPECT_EQ(ending.box, "Importação realizada com sucesso!!!");
      EXPECT_EQ(count, "40");
    } else {
      EXPECT_EQ(ending.box.rfind("A conexão com o servidor caiu enquanto a importação era confirmada: a importação "
                                 "não foi gravada!!!",
                                 0),
                0u)
          << ending.box;
      EXPECT_EQ(count, "1");
    }
  }
}

// The window started with the database of an installed package (the program's folder holds
// none) says, in the connection failure's box, how to name the right one.
TEST_F(WindowRunTest, AMissingDatabaseIsNamedWithHowToNameTheRightOne) {
  ImportSettings settings = Settings();
  settings.server = "";  // direct local access: the file is looked at here
  settings.databasePath = (folder / "nao-existe" / "VALDRIM.FDB").string();
  TFrmImportacaoTarvo window(settings);
  const Ending ending = PressAnswerAndClose(window);
  EXPECT_EQ(ending.box.rfind("Falha ao conectar no banco de dados!!!", 0), 0u) << ending.box;
  EXPECT_NE(ending.box.find("O banco de dados " + settings.databasePath +
                            " não existe. Indique o banco com "
                            "ImportacaoTarvo --banco CAMINHO ou com a variável de ambiente VALDRIM_BANCO."),
            std::string::npos)
      << ending.box;

  ImportSettings there = Settings();  // the database is there: the password is what is wrong
  there.password = "errada";
  TFrmImportacaoTarvo other(there);
  const Ending wrong = PressAnswerAndClose(other);
  EXPECT_EQ(wrong.box.find("não existe"), std::string::npos) << wrong.box;
}

// A window that records when the run reaches a row of the clients, to raise a signal there.
class SignalledWindow : public TFrmImportacaoTarvo {
 public:
  using TFrmImportacaoTarvo::TFrmImportacaoTarvo;
  std::function<void(int)> onRecord;
  void GaugeAddProgress(int value) override {
    TFrmImportacaoTarvo::GaugeAddProgress(value);
    if (onRecord) onRecord(++records_);
  }

 private:
  int records_ = 0;
};

TEST_F(WindowRunTest, TheSystemsRequestToEndStopsTheRunAndEndsTheProgram) {
  SystemEnd::Install().Forget();
  {  // in the middle of the clients: the run stops at its next row boundary, no box waits
    SignalledWindow window(Settings());
    window.Edit1->setText(QString::fromStdString(store.string()));
    window.onRecord = [](int record) {
      if (record == 5) ::raise(SIGTERM);
    };
    window.show();
    QTimer::singleShot(0, &window, [&] { window.View().Button1Click(); });
    EXPECT_EQ(RunMessageLoop(10000), 0);
    EXPECT_EQ(window.View().Run().Summary().outcome, RunOutcome::Interrupted);
    ASSERT_EQ(window.View().Run().Summary().steps.size(), 1u);
    EXPECT_LT(window.View().Run().Summary().steps[0].read, 40);
    EXPECT_FALSE(window.isVisible());
  }
}

// After a run that connected (the client library's handlers were installed) and ended with a
// box, the window idles; SIGTERM then still ends the program.
TEST_F(WindowRunTest, TheSystemsRequestToEndEndsTheIdleWindowAfterARunHasConnected) {
  SystemEnd::Install().Forget();
  fs::remove(store / "MATER03I.DBF");
  TFrmImportacaoTarvo window(Settings());
  window.Edit1->setText(QString::fromStdString(store.string()));
  window.show();
  std::string box;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!shown || !shown->isVisible()) return;
    poll.stop();
    box = shown->text().toStdString();
    QTest::keyClick(shown, Qt::Key_Return);
  });
  poll.start();
  QTimer::singleShot(0, &window, [&] {
    window.View().Button1Click();
    QTimer::singleShot(50, [] { ::raise(SIGTERM); });
  });
  EXPECT_EQ(RunMessageLoop(5000), 0);
  EXPECT_EQ(box.rfind("OrigProdutos: ", 0), 0u) << box;
  EXPECT_FALSE(window.isVisible());
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::AddGlobalTestEnvironment(new FirebirdEnvironment);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
