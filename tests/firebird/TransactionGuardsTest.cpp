// What keeps a long transaction safe: tables reserved for it, the other attachments it can see,
// the watch over a request the server does not answer, and blocks longer than a 64 KB text.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "TargetTestSupport.h"
#include "firebird/OtherAttachments.h"
#include "firebird/TIB_BlockWriter.h"
#include "import/ValdrimSchema.h"

using namespace tarvo;

namespace {

using namespace tarvo::test;

class TransactionGuardsTest : public ::testing::Test {
 protected:
  void SetUp() override { db_ = Server().CreateDatabaseNamed("guards"); }
  void TearDown() override { Server().Resume(); }
  static void Configure(TIB_Connection& c, const std::string& db) {
    c.SetUsername(Server().User());
    c.SetPassword(Server().Password());
    c.SetServer(Server().ServerString());
    c.SetDatabaseName(db);
  }
  std::string db_;
};

// While a transaction holds CLIENTES reserved, another connection reads it but cannot write it;
// a transaction that wants the reservation does not start while another holds a change there.
TEST_F(TransactionGuardsTest, AReservedTableIsWrittenByItsTransactionAlone) {
  Target ours(db_);
  ours.transaction.SetAutoCommit(false);
  ours.transaction.SetReservedTables({"CLIENTES"});
  ours.transaction.StartTransaction();
  TIB_Query insert(ours.connection, ours.transaction);
  insert.SQLAdd("INSERT INTO CLIENTES (CODIGO, NOME) VALUES (1, 'Nosso')");
  insert.ExecSQL();

  Target other(db_);
  other.transaction.SetAutoCommit(false);
  TIB_Query read(other.connection, other.transaction);
  read.SQLAdd("SELECT COUNT(*) N FROM CLIENTES");
  read.Open();
  EXPECT_EQ(read.FieldByName("N").AsInteger(), 0) << "another connection reads, and sees nothing uncommitted";
  read.Close();
  TIB_Query write(other.connection, other.transaction);
  write.SQLAdd("INSERT INTO CLIENTES (CODIGO, NOME) VALUES (2, 'Outro')");
  try {
    write.ExecSQL();
    FAIL() << "another connection wrote a reserved table";
  } catch (const DatabaseError& e) {
    EXPECT_NE(dynamic_cast<const LockConflictError*>(&e), nullptr) << e.what();
  }
  other.transaction.Rollback();
  EXPECT_THROW(ours.transaction.SetReservedTables({}), TargetError) << "changed only while not started";
  EXPECT_THROW(ours.transaction.SetAutoCommit(true), TargetError) << "changed only while not started";
  ours.transaction.Commit();
  EXPECT_EQ(Value(db_, "SELECT COUNT(*) FROM CLIENTES"), "1");

  // The other way round: a pending insert keeps the reservation from starting.
  TIB_Query pending(other.connection, other.transaction);
  pending.SQLAdd("INSERT INTO CLIENTES (CODIGO, NOME) VALUES (3, 'Pendente')");
  pending.ExecSQL();
  Target again(db_);
  again.transaction.SetReservedTables({"CLIENTES"});
  try {
    again.transaction.StartTransaction();
    FAIL() << "the reservation started over another connection's pending insert";
  } catch (const DatabaseError& e) {
    EXPECT_NE(dynamic_cast<const LockConflictError*>(&e), nullptr) << e.what();
  }
}

TEST_F(TransactionGuardsTest, OtherAttachmentsNameTheOthersAndNotItself) {
  Target ours(db_);
  EXPECT_TRUE(OtherAttachments(ours.connection, ours.transaction).empty());
  ours.transaction.Rollback();
  {
    Target other(db_);
    const std::vector<TIB_Attachment> others = OtherAttachments(ours.connection, ours.transaction);
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0].user, "SYSDBA");
    EXPECT_EQ(others[0].address.rfind("127.0.0.1", 0), 0u) << others[0].address;
#ifdef _WIN32
    EXPECT_EQ(AttachmentText(others[0]), "firebird_tests.exe em 127.0.0.1");
#else
    EXPECT_EQ(AttachmentText(others[0]), "firebird_tests em 127.0.0.1");
#endif
    ours.transaction.Rollback();  // the monitoring tables are read once per transaction
  }
  EXPECT_TRUE(OtherAttachments(ours.connection, ours.transaction).empty());
  EXPECT_EQ(AttachmentText({"SYSDBA", "", "C:\\Valdrim\\VALDRIM.EXE", 0}),
            "VALDRIM.EXE neste computador (acesso local)");
  EXPECT_EQ(AttachmentText({"VENDAS", "192.168.0.12/51234", "", 0}), "um programa do usuário VENDAS em 192.168.0.12");
}

// The server stops answering while a request waits: the watch cancels it once it has waited
// too long and, when the cancel gets no answer either, closes the connection under it, so that
// the call returns with the lost connection instead of waiting for ever.
TEST_F(TransactionGuardsTest, ARequestTheServerDoesNotAnswerEndsInSeconds) {
  TIB_Connection c;
  Configure(c, db_);
  c.SetRequestWatch({std::chrono::milliseconds(3000), {}, std::chrono::milliseconds(1000)});
  c.Connect();
  TIB_Transaction t(c);
  TIB_Query q(c, t);
  q.SQLAdd("SELECT COUNT(*) N FROM RDB$RELATIONS");
  q.Prepare();
  EXPECT_EQ(c.Cancelled(), TIB_Cancel::None);
  Server().Pause();
  const auto start = std::chrono::steady_clock::now();
  try {
    q.Open();
    FAIL() << "a paused server answered";
  } catch (const DatabaseError& e) {
    EXPECT_NE(dynamic_cast<const ConnectionLostError*>(&e), nullptr) << e.what();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_EQ(c.Cancelled(), TIB_Cancel::NoAnswer);
  Server().Resume();
}

// A block is prepared as a text that ends at its NUL: it may hold far more than the 64 KB a
// length in 16 bits allows, and every row of it is written.
TEST_F(TransactionGuardsTest, ABlockLongerThanSixtyFourKilobytesWritesEveryRow) {
  Target t(db_);
  TIB_RowWriter produtos(t.connection, t.transaction, "PRODUTOS", valdrim::kColunasProdutos);
  TIB_BlockWriter block(produtos, 300, true);
  block.Prepare();
  ASSERT_EQ(block.RowsPerBlock(), 300);
  produtos.SetSink(&block);
  produtos.Open();
  for (int i = 0; i < 300; ++i) {
    block.BeginRecord(std::to_string(i));
    produtos.Append();
    produtos.FieldByName("CODIGO").AsString(std::to_string(1000 + i));
    produtos.FieldByName("PRODUTO").AsString("Produto " + std::to_string(i));
    produtos.Post();
    block.EndRecord();
  }
  EXPECT_EQ(block.Pending(), 0) << "the full block was sent";
  const std::vector<TIB_RowOutcome> outcomes = block.TakeOutcomes();
  ASSERT_EQ(outcomes.size(), 300u);
  EXPECT_EQ(std::count_if(outcomes.begin(), outcomes.end(),
                          [](const TIB_RowOutcome& o) { return o.kind != TIB_RowOutcome::Kind::Written; }),
            0);
  produtos.SetSink(nullptr);
  EXPECT_EQ(Value(db_, "SELECT COUNT(*) FROM PRODUTOS"), "300");
  EXPECT_EQ(Value(db_, "SELECT PRODUTO FROM PRODUTOS WHERE CODIGO = '1299'"), "Produto 299");
}

}  // namespace
