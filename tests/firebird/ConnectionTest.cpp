/*
 * Runs TIB_Connection against a real Firebird server to pin down how connecting fails, which
 * settings are locked while connected, and what happens to transactions, queries and row writers
 * when the connection ends. Settings come first, then Connect; a transaction is built on the
 * connection, and a query or writer on both. The tests share one database made once for the suite,
 * while those that execute changes make a database of their own, so SECAO stays empty in the
 * shared one. Two exception types matter throughout: DatabaseError carries the engine's code and
 * text, TargetError a refusal without them.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>

#include "FbClientHooks.h"
#include "TargetTestSupport.h"

using namespace tarvo;

namespace {

using tarvo::test::Server;

class ConnectionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db_ = Server().CreateDatabaseNamed("connection"); }
  // Fills in everything Connect needs but does not connect, so a test can pass a wrong password or
  // a path that does not exist and watch Connect itself fail. Call it only on a disconnected
  // object, since the setters throw otherwise.
  void Configure(TIB_Connection& c, const std::string& password, const std::string& path) {
    c.SetUsername("SYSDBA");
    c.SetPassword(password);
    c.SetServer(Server().ServerString());
    c.SetDatabaseName(path);
  }
  // Path of the suite's shared database. It is static because SetUpTestSuite runs once, before any
  // fixture object exists. A test that commits rows here would break the one below that counts
  // zero rows in SECAO.
  static std::string db_;
};
std::string ConnectionTest::db_;

TEST_F(ConnectionTest, WrongPasswordGivesTheEngineMessageWithoutThePassword) {
  TIB_Connection c;
  Configure(c, "wrong-secret", db_);
  try {
    c.Connect();
    FAIL() << "connected with a wrong password";
  } catch (const DatabaseError& e) {
    EXPECT_EQ(std::string(e.what()),
              "ISC ERROR CODE:335544472\n\nISC ERROR MESSAGE:\n"
              "Your user name and password are not defined. Ask your database administrator "
              "to set up a Firebird login.\n");
    EXPECT_EQ(e.IscCode(), 335544472);
    // The exact comparison above already excludes the password; this check still guards it if the
    // expected wording is ever changed.
    EXPECT_EQ(std::string(e.what()).find("wrong-secret"), std::string::npos);
  }
  EXPECT_FALSE(c.Connected());
}

// A folder of the kind stores install the program in: accented letters and blanks.
const char* const kAccentedFolder = "Importações çãõáé Tarvo";

TEST_F(ConnectionTest, MissingDatabaseFileNamesTheFileOnceEachLine) {
  // The same failure is tried with a plain folder and with the accented one, because the file name
  // travels to the engine and back inside the message and both conversions have to agree.
  for (const std::string& folder : {std::string("/db/"), std::string("/db/") + kAccentedFolder + "/"}) {
    SCOPED_TRACE(folder);
    TIB_Connection c;
    const std::string missing = Server().Root() + folder + "NAOEXISTE.FDB";
    Configure(c, Server().Password(), missing);
    try {
      c.Connect();
      ADD_FAILURE() << "connected to a missing file";
    } catch (const DatabaseError& e) {
      // The file's name comes back as it was given, in UTF-8.
      const std::string m = e.what();
      // rfind with position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(m.rfind("ISC ERROR CODE:335544344\n\nISC ERROR MESSAGE:\n", 0), 0u) << m;
      EXPECT_NE(m.find("I/O error during \"open\" operation for file \"" + Server().ServerPath(missing) + "\"\n"),
                std::string::npos)
          << m;
      EXPECT_EQ(m.back(), '\n');
      // No line repeats the one before it.
      std::vector<std::string> lines;
      // Splits at each line feed and drops whatever follows the last one. The check that the
      // message ends in a line feed is what ensures that no text goes uncompared here.
      for (size_t p = 0, q; (q = m.find('\n', p)) != std::string::npos; p = q + 1) lines.push_back(m.substr(p, q - p));
      for (size_t i = 4; i < lines.size(); ++i) EXPECT_NE(lines[i], lines[i - 1]) << m;
    }
  }
}

TEST_F(ConnectionTest, FindsTheDatabaseInAFolderWithAccentsAndBlanks) {
  const std::filesystem::path folder = std::filesystem::path(Server().Root()) / "db" / kAccentedFolder / "bin";
  std::filesystem::create_directories(folder);
  // Both new levels are opened to all users, so that a server process running under another
  // account can enter them and create the file. The parent needs it as much as the folder itself.
  for (const auto& dir : {folder.parent_path(), folder}) std::filesystem::permissions(dir, std::filesystem::perms::all);
  const std::string path = Server().CreateDatabase((folder / "VALDRIM.FDB").string());
  TIB_Connection c;
  TIB_Transaction t(c);
  TIB_Query q(c, t);
  Configure(c, Server().Password(), path);
  c.Connect();
  ASSERT_TRUE(c.Connected());
  // Reading a system table proves that the attachment really works on the file, beyond Connected()
  // reporting true.
  q.SQLAdd("SELECT MAX(RDB$RELATION_ID) N FROM RDB$DATABASE");
  q.Open();
  EXPECT_GT(q.FieldByName("N").AsInteger(), 0);
}

// The server shows which program holds a connection (the import names another connection's
// program): the test program's file, as the client of the system names it, and on Linux its
// process (under Wine the Linux client behind the test bridge gives the Unix process's number).
TEST_F(ConnectionTest, TheServerSeesTheProgramThatConnected) {
#ifdef _WIN32
  const std::string file = "\\firebird_tests.exe";
#else
  const std::string file = "/firebird_tests";
#endif
  tarvo::test::Target t(db_);
  TIB_Query q(t.connection, t.transaction);
  // Only the end of the process name is compared, because the folder the tests run from varies.
  // The comparison is made inside the SQL, so the query returns 1 or 0 instead of a path.
  q.SQLAdd("SELECT MON$REMOTE_PID PROCESSO, CASE WHEN MON$REMOTE_PROCESS LIKE '%" + file +
           "' THEN 1 ELSE 0 END PROGRAMA FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION");
  q.Open();
  EXPECT_EQ(q.FieldByName("PROGRAMA").AsInteger(), 1) << "MON$REMOTE_PROCESS ends in " << file;
#ifndef _WIN32
  EXPECT_EQ(q.FieldByName("PROCESSO").AsInteger(), static_cast<std::int32_t>(::getpid()));
#endif
}

TEST_F(ConnectionTest, SettingsCannotChangeWhileConnected) {
  TIB_Connection c;
  Configure(c, Server().Password(), db_);
  c.Connect();
  ASSERT_TRUE(c.Connected());
  // Each setter is wrapped in a function so that one loop can demand the same refusal from all
  // four. The lambdas hold c by reference, and the label names the culprit in a failure.
  const std::vector<std::pair<const char*, std::function<void()>>> setters = {
      {"user", [&] { c.SetUsername("OUTRO"); }},
      {"password", [&] { c.SetPassword("x"); }},
      {"server", [&] { c.SetServer("localhost"); }},
      {"database", [&] { c.SetDatabaseName("/tmp/outro.fdb"); }},
  };
  for (const auto& [what, set] : setters) {
    try {
      set();
      ADD_FAILURE() << what << " changed while connected";
    } catch (const TargetError& e) {
      EXPECT_STREQ(e.what(), "Cannot change while connected") << what;
    }
  }
  // A refused setter must also leave the old value in place; throwing after the assignment would
  // pass the loop but fail here.
  EXPECT_EQ(c.DatabaseName(), db_);
  c.Disconnect();
  c.Disconnect();  // nothing when not connected
  EXPECT_FALSE(c.Connected());
  // Once disconnected, the setters are accepted again and the same object can reconnect.
  c.SetDatabaseName(db_);
  c.Connect();
  EXPECT_TRUE(c.Connected());
}

TEST_F(ConnectionTest, MissingClientLibraryFailsConnect) {
  // Replaces the list of library names with a single one that cannot be loaded. The setting lies
  // outside the connection object, so it has to be undone before the test ends or later
  // connections would fail too.
  tarvo::firebird::SetClientLibraryNamesForTesting({"libfbclient-nao-existe.so.9"});
  TIB_Connection c;
  Configure(c, Server().Password(), db_);
  try {
    // The DatabaseError handler stands first because handlers are tried in order: behind a
    // TargetError handler, a derived DatabaseError would be caught there and reported less
    // clearly.
    c.Connect();
    ADD_FAILURE() << "connected without a client library";
  } catch (const DatabaseError&) {
    ADD_FAILURE() << "a missing library is not a database error";
  } catch (const TargetError& e) {
    EXPECT_STREQ(e.what(), "Firebird/Interbase Client DLL is not installed");
  }
  // The empty list brings the usual names back. The same object then connects, which shows that a
  // failed load is not remembered.
  tarvo::firebird::SetClientLibraryNamesForTesting({});
  c.Connect();
  EXPECT_TRUE(c.Connected());
}

TEST_F(ConnectionTest, DisconnectEndsTheTransactionAndStatementsSurviveTheConnection) {
  {
    TIB_Connection c;
    Configure(c, Server().Password(), db_);
    TIB_Transaction t(c);
    TIB_Query q(c, t);
    c.Connect();
    q.SQLAdd("SELECT COUNT(*) N FROM SECAO");
    q.Open();
    EXPECT_TRUE(t.Started());
    // Disconnecting must end the transaction, close the cursor and drop the prepared statement,
    // since all three belong to the attachment. The query keeps its SQL text, which is why Open
    // below works without another SQLAdd.
    c.Disconnect();
    EXPECT_FALSE(t.Started());
    EXPECT_FALSE(q.Active());
    EXPECT_FALSE(q.Prepared());
    c.Connect();
    q.Open();  // prepares again on the new attachment
    EXPECT_EQ(q.FieldByName("N").AsInteger(), 0);
  }
  // Objects destroyed in the opposite order of a window's members.
  auto c = std::make_unique<TIB_Connection>();
  // Here the connection lives on the heap so that it can be destroyed while the transaction and
  // the writer still exist. Both must let go of it at that moment, because their own destructors
  // run later, at the end of the test.
  Configure(*c, Server().Password(), db_);
  TIB_Transaction t(*c);
  TIB_RowWriter w(*c, t, "SECAO", {"CODIGO", "SECAO"});
  c->Connect();
  w.Open();
  // Leaves a row begun and not posted, so the connection goes away while the writer is in its
  // insert state.
  w.Append();
  c.reset();
  EXPECT_FALSE(w.Active());
  EXPECT_FALSE(t.Started());
}

// Every change meant to stay is committed as its statement runs; what is still pending when the
// transaction ends is a change that failed, and ending it (a disconnect, the objects going away)
// never commits it.
TEST_F(ConnectionTest, EndingATransactionWithWorkPendingRollsItBack) {
  const std::string db = Server().CreateDatabaseNamed("pending");
  for (const bool disconnect : {true, false}) {
    SCOPED_TRACE(disconnect ? "ended by Disconnect" : "ended by the objects going away");
    {
      TIB_Connection c;
      Configure(c, Server().Password(), db);
      TIB_Transaction t(c);
      TIB_Query q(c, t);
      c.Connect();
      // Without this the INSERT would be committed as it runs and nothing would be pending.
      t.SetAutoCommit(false);
      q.SQLAdd("INSERT INTO SECAO (CODIGO, SECAO) VALUES (5, 'Pendente')");
      q.ExecSQL();
      // In the other pass the closing brace destroys the query, the transaction and the connection
      // in that order, so the transaction ends by its own destruction while still connected.
      if (disconnect) c.Disconnect();
    }
    // Both passes use one database. A row committed by the first would therefore also show up in
    // the second.
    EXPECT_EQ(tarvo::test::Value(db, "SELECT COUNT(*) FROM SECAO"), "0");
  }
}

// A rollback-only transaction does everything a committing one does, visibly to itself alone,
// and ends with nothing of it in the database: rows, DELETEs and a SET GENERATOR alike.
TEST_F(ConnectionTest, RollbackOnlyTransactionLeavesRowsAndGeneratorsAsTheyWere) {
  const std::string db = Server().CreateDatabaseNamed("rollback-only");
  tarvo::test::Sql(db,
                   "INSERT INTO SECAO (CODIGO, SECAO) VALUES (7, 'Antiga'); SET GENERATOR GEN_SECAO_ID TO 7; COMMIT;");
  // Reads the stored codes and the generator from outside the transaction under test. GEN_ID with
  // step 0 returns the value without moving it, so looking does not disturb the result: one row 7
  // and generator 7 give "7/7".
  const auto seen = [&] {
    return tarvo::test::Value(db,
                              "SELECT CAST(LIST(CODIGO) AS VARCHAR(50)) || '/' || GEN_ID(GEN_SECAO_ID, 0) FROM SECAO");
  };
  for (const bool disconnectInstead : {false, true}) {
    SCOPED_TRACE(disconnectInstead ? "ended by Disconnect" : "ended by Rollback");
    TIB_Connection c;
    Configure(c, Server().Password(), db);
    TIB_Transaction t(c);
    // Set before the transaction starts; the check further down shows that it cannot be switched
    // off while work is under way.
    t.SetRollbackOnly(true);
    TIB_RowWriter w(c, t, "SECAO", {"CODIGO", "SECAO"});
    TIB_Query q(c, t);
    c.Connect();
    q.SQLAdd("DELETE FROM SECAO");
    q.ExecSQL();
    w.Open();
    w.Append();
    w.FieldByName("CODIGO").AsInteger(1);
    w.FieldByName("SECAO").AsString("Nova");
    w.Post();
    q.SQLClear();
    q.SQLAdd("SET GENERATOR GEN_SECAO_ID TO 1");
    q.ExecSQL();
    // Neither commit may make the work permanent or end the transaction. Both are called because
    // callers use both.
    t.CommitRetaining();
    t.Commit();
    EXPECT_TRUE(t.Started()) << "no commit ends a rollback-only transaction";
    q.SQLClear();
    q.SQLAdd("SELECT COUNT(*) N, MAX(CODIGO) M FROM SECAO");
    q.Open();
    // Row 7 was deleted and row 1 inserted, so inside the transaction the count and the maximum
    // are both 1, while outside the answer is still 7/7.
    EXPECT_EQ(q.FieldByName("N").AsInteger(), 1) << "the transaction sees its own work";
    EXPECT_EQ(q.FieldByName("M").AsInteger(), 1);
    EXPECT_EQ(seen(), "7/7") << "another connection sees nothing of it";
    EXPECT_THROW(t.SetRollbackOnly(false), TargetError);

    if (disconnectInstead) {
      c.Disconnect();
    } else {
      t.Rollback();
      EXPECT_FALSE(t.Started());
    }
    EXPECT_EQ(seen(), "7/7");
  }
}

}  // namespace
