// The block writer and its parts: the block's text (no server), the parameter types read with
// the table's name bound, and the sink itself against the real server.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BlockText.h"
#include "ColumnTypes.h"
#include "IB_Internal.h"
#include "TargetTestSupport.h"
#include "convert/ConvertError.h"
#include "firebird/TIB_BlockWriter.h"
#include "firebird/TIB_QueryBlock.h"

using namespace tarvo;

namespace {

using tarvo::test::Server;
using tarvo::test::Sql;
using tarvo::test::Value;
using Kind = TIB_RowOutcome::Kind;

// The rows of a query, a line each, columns joined by ':' (NULL as <null>).
std::string Rows(const std::string& db, const std::string& select) {
  std::string rows;
  for (const tarvo::test::QueryRow& row : Server().Query(db, select)) {
    std::string line;
    for (const auto& value : row) line += (line.empty() ? "" : ":") + value.value_or("<null>");
    rows += (rows.empty() ? "" : " ") + line;
  }
  return rows;
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(BlockText, DeclaresEveryRowsParametersAndCallsTheInsertOncePerRow) {
  tarvo::firebird::BlockShape shape{"T", {"A", "B"}, {"TYPE OF \"DA\"", "TYPE OF COLUMN T.B"}, false, {}};
  const std::string text = tarvo::firebird::BlockText(shape, 3);
  EXPECT_EQ(text.rfind("EXECUTE BLOCK (\nN INTEGER = ?,\nP0_0 TYPE OF \"DA\" = ?,\nP0_1 TYPE OF COLUMN T.B = ?,\n", 0),
            0u)
      << text;
  EXPECT_NE(text.find("P2_1 TYPE OF COLUMN T.B = ?)\nAS\n"), std::string::npos) << text;
  EXPECT_EQ(Occurrences(text, " = ?"), 7u) << "the count, and a parameter per column of each row";
  EXPECT_EQ(Occurrences(text, "INSERT INTO T (A, B) VALUES (:C0, :C1);"), 1u) << "the insert is written once";
  EXPECT_EQ(Occurrences(text, "EXECUTE PROCEDURE GRAVA("), 3u);
  // The first row always goes; each other one only within the count.
  EXPECT_NE(text.find("BEGIN\n  EXECUTE PROCEDURE GRAVA(:P0_0, :P0_1);\n  IF (N > 1) THEN"), std::string::npos) << text;
  EXPECT_NE(text.find("  IF (N > 2) THEN EXECUTE PROCEDURE GRAVA(:P2_0, :P2_1);\nEND"), std::string::npos) << text;
  EXPECT_EQ(text.find("RECUSADAS"), std::string::npos) << "a plain block answers nothing";
  EXPECT_EQ(text.find("WHEN"), std::string::npos);
}

// Only the columns that travel are parameters; the others are inserted as NULL, named in the
// insert as the plain insert names every column (so no default takes a NULL's place).
TEST(BlockText, AColumnThatDoesNotTravelIsInsertedAsNull) {
  tarvo::firebird::BlockShape shape{
      "T", {"A", "B", "C"}, {"INTEGER", "INTEGER", "INTEGER"}, false, {true, false, true}};
  EXPECT_EQ(tarvo::firebird::SentColumns(shape), 2u);
  const std::string text = tarvo::firebird::BlockText(shape, 2);
  EXPECT_EQ(Occurrences(text, " = ?"), 5u) << text;
  EXPECT_NE(text.find("DECLARE PROCEDURE GRAVA (C0 TYPE OF COLUMN T.A, C1 TYPE OF COLUMN T.C)"), std::string::npos)
      << text;
  EXPECT_NE(text.find("INSERT INTO T (A, B, C) VALUES (:C0, NULL, :C1);"), std::string::npos) << text;
  EXPECT_NE(text.find("GRAVA(:P1_0, :P1_1);"), std::string::npos) << text;
}

TEST(BlockText, ABlockWhoseRefusedRowsGoOnCatchesEveryRefusalAndAnswersAFlagPerRow) {
  tarvo::firebird::BlockShape shape{"T", {"A"}, {"INTEGER"}, true, {}};
  const std::string text = tarvo::firebird::BlockText(shape, 2);
  EXPECT_NE(text.find("RETURNS (RECUSADAS VARCHAR(2))"), std::string::npos) << text;
  for (const char* name : DatabaseError::RowRefusalNames())
    EXPECT_NE(text.find(std::string("GDSCODE ") + name + (std::string(name) == "read_only_field" ? " DO" : ",")),
              std::string::npos)
        << name;
  EXPECT_EQ(Occurrences(text, "RECUSADAS = RECUSADAS || RECUSADA;"), 2u);
  EXPECT_NE(text.find("IF (N > 1) THEN BEGIN EXECUTE PROCEDURE GRAVA(:P1_0) RETURNING_VALUES :RECUSADA; RECUSADAS = "
                      "RECUSADAS || RECUSADA; END"),
            std::string::npos)
      << "a row past the count adds no flag";
  EXPECT_NE(text.find("  SUSPEND;\nEND"), std::string::npos);
}

TEST(BlockText, RowsThatFitStayUnderTheClientsParameterCount) {
  EXPECT_EQ(tarvo::firebird::RowsThatFit(256, 37), 256);
  EXPECT_EQ(tarvo::firebird::RowsThatFit(5000, 37), 885);  // 1 + 885 * 37 = 32 746
  EXPECT_EQ(tarvo::firebird::RowsThatFit(5000, 13), 2520);
  EXPECT_EQ(tarvo::firebird::RowsThatFit(0, 37), 1);
  EXPECT_EQ(tarvo::firebird::RowsThatFit(10, 40000), 1);
}

class BlockWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = Server().CreateDatabaseNamed("blocks");
    Sql(db_,
        "CREATE DOMAIN D_NOME AS VARCHAR(5);"
        "CREATE TABLE BLOCO (CODIGO INTEGER NOT NULL PRIMARY KEY, NOME D_NOME, VALOR NUMERIC(15,2));"
        "COMMIT;");
    t_ = std::make_unique<tarvo::test::Target>(db_);
    t_->transaction.SetAutoCommit(false);
  }

  struct Row {
    int codigo;
    const char* nome;  // nullptr: NULL
  };
  // Posts each row as a record of its own, labelled by its code, through `sink`.
  void PostAll(TIB_RowWriter& w, TIB_RowSink& sink, const std::vector<Row>& rows) {
    w.SetSink(&sink);
    w.Open();
    for (const Row& r : rows) {
      sink.BeginRecord(std::to_string(r.codigo));
      w.Append();
      w.FieldByName("CODIGO").AsInteger(r.codigo);
      if (r.nome) w.FieldByName("NOME").AsString(r.nome);
      w.FieldByName("VALOR").AsCurrency(Currency::FromScaled(15000));
      w.Post();
      sink.EndRecord();
    }
  }
  static std::string Kinds(const std::vector<TIB_RowOutcome>& outcomes) {
    std::string kinds;
    for (const TIB_RowOutcome& o : outcomes)
      kinds += o.kind == Kind::Written ? 'W' : o.kind == Kind::LeftOut ? 'L' : '-';
    return kinds;
  }

  std::string db_;
  std::unique_ptr<tarvo::test::Target> t_;
};

// The parameter types come from the table's own columns: a domain by its name, the others by
// their column; the table's name reaches the server bound, so a quote in it is only a quote.
TEST_F(BlockWriterTest, ParameterTypesAreReadWithTheTablesNameBound) {
  Sql(db_, "CREATE TABLE \"O'BRIEN\" (CODIGO INTEGER, NOME D_NOME); COMMIT;");
  auto& c = tarvo::firebird::Access::Of(t_->connection);
  auto& tr = tarvo::firebird::Access::Of(t_->transaction);
  const std::vector<std::string> types =
      tarvo::firebird::ColumnParameterTypes(c.Handle(), tr.Ensure(), "O'BRIEN", {"CODIGO", "NOME", "FALTA"});
  ASSERT_EQ(types.size(), 3u);
  EXPECT_EQ(types[0].rfind("TYPE OF \"RDB$", 0), 0u) << types[0];  // the column's own domain
  EXPECT_EQ(types[1], "TYPE OF \"D_NOME\"");
  EXPECT_EQ(types[2], "TYPE OF COLUMN O'BRIEN.FALTA") << "a column the table lacks keeps its column's form";
}

// Five rows in blocks of two: two full blocks and a shorter last one; NULLs stay NULL, a cut
// text is told with its row's key, and every record gets its outcome in order.
TEST_F(BlockWriterTest, FullBlocksAndTheShorterLastOneWriteEveryRowAsPosted) {
  TIB_RowWriter w(t_->connection, t_->transaction, "BLOCO", {"CODIGO", "NOME", "VALOR"});
  TIB_BlockWriter block(w, 2, false);
  PostAll(w, block, {{1, "um"}, {2, nullptr}, {3, "tres"}, {4, "quatro!"}, {5, "cinco"}});
  EXPECT_EQ(block.Pending(), 1) << "the fifth row waits for the flush";
  EXPECT_EQ(Kinds(block.TakeOutcomes()), "WWWW");
  block.Flush();
  const std::vector<TIB_RowOutcome> last = block.TakeOutcomes();
  ASSERT_EQ(Kinds(last), "W");
  EXPECT_EQ(last[0].label, "5");
  t_->transaction.Commit();
  EXPECT_EQ(Rows(db_, "SELECT CODIGO, NOME, VALOR FROM BLOCO ORDER BY CODIGO"),
            "1:um:1.50 2:<null>:1.50 3:tres:1.50 4:quatr:1.50 5:cinco:1.50");
}

TEST_F(BlockWriterTest, ACutTextIsToldWithItsRowsKey) {
  TIB_RowWriter w(t_->connection, t_->transaction, "BLOCO", {"CODIGO", "NOME", "VALOR"});
  TIB_BlockWriter block(w, 10, false);
  PostAll(w, block, {{7, "sete"}, {8, "oito oito"}});
  block.Flush();
  const std::vector<TIB_RowOutcome> outcomes = block.TakeOutcomes();
  ASSERT_EQ(Kinds(outcomes), "WW");
  EXPECT_TRUE(outcomes[0].cuts.empty());
  ASSERT_EQ(outcomes[1].cuts.size(), 1u);
  EXPECT_EQ(outcomes[1].key, "8");
  EXPECT_EQ(outcomes[1].cuts[0].column, "NOME");
  EXPECT_EQ(outcomes[1].cuts[0].length, 9);
  EXPECT_EQ(outcomes[1].cuts[0].kept, 5);
}

// Where refused rows go on, a row refused inside a block is left out with the database's own
// account of it, and the rows around it are written.
TEST_F(BlockWriterTest, ARowRefusedInsideTheBlockIsLeftOutAndTheOthersWritten) {
  TIB_RowWriter w(t_->connection, t_->transaction, "BLOCO", {"CODIGO", "NOME", "VALOR"});
  w.SetRowSavepoint(true);
  TIB_BlockWriter block(w, 10, true);
  PostAll(w, block, {{1, "a"}, {2, "b"}, {1, "c"}, {3, "d"}});
  block.Flush();
  const std::vector<TIB_RowOutcome> outcomes = block.TakeOutcomes();
  ASSERT_EQ(Kinds(outcomes), "WWLW");
  EXPECT_EQ(outcomes[2].label, "1");
  EXPECT_NE(outcomes[2].error.find("PRIMARY or UNIQUE KEY"), std::string::npos) << outcomes[2].error;
  t_->transaction.Commit();
  EXPECT_EQ(Rows(db_, "SELECT NOME FROM BLOCO ORDER BY CODIGO"), "a b d");
}

// Where a refused row ends the work, the rows before it are written, it is thrown as the row
// alone meets it, and only the records before it have an outcome.
TEST_F(BlockWriterTest, WhereARefusalEndsTheWorkTheRowsBeforeItAreWrittenAndItIsThrown) {
  TIB_RowWriter w(t_->connection, t_->transaction, "BLOCO", {"CODIGO", "NOME", "VALOR"});
  TIB_BlockWriter block(w, 10, false);
  PostAll(w, block, {{1, "a"}, {2, "b"}, {2, "c"}, {3, "d"}});
  try {
    block.Flush();
    FAIL() << "the repeated key was written";
  } catch (const RowRefusedError& e) {
    EXPECT_TRUE(e.Has(isc_unique_key_violation)) << e.what();
  }
  EXPECT_EQ(Kinds(block.TakeOutcomes()), "WW");
  block.Reset();
  t_->transaction.Commit();
  EXPECT_EQ(Rows(db_, "SELECT NOME FROM BLOCO ORDER BY CODIGO"), "a b");
}

// A failure that is no row's own (here the table is reserved by another connection) fails the
// block as a whole and is thrown, also where refused rows go on: nothing is written or left out.
TEST_F(BlockWriterTest, AFailedExecuteThatIsNoRowsFaultIsThrown) {
  tarvo::test::Target other(db_);
  other.transaction.SetAutoCommit(false);
  other.transaction.SetReservedTables({"BLOCO"});
  other.transaction.StartTransaction();
  TIB_RowWriter w(t_->connection, t_->transaction, "BLOCO", {"CODIGO", "NOME", "VALOR"});
  TIB_BlockWriter block(w, 10, true);
  PostAll(w, block, {{1, "a"}, {2, "b"}});
  EXPECT_THROW(block.Flush(), LockConflictError);
  EXPECT_EQ(Kinds(block.TakeOutcomes()), "");
  other.transaction.Rollback();
  block.Reset();
  t_->transaction.Rollback();
  EXPECT_EQ(Value(db_, "SELECT COUNT(*) FROM BLOCO"), "0");
}

// The records of a stage keep their order whatever becomes of them: one left out before its row
// reached the block, one that posted no row, the rows of the block.
TEST_F(BlockWriterTest, OutcomesComeBackInTheOrderOfTheRecords) {
  TIB_RowWriter w(t_->connection, t_->transaction, "BLOCO", {"CODIGO", "NOME", "VALOR"});
  TIB_BlockWriter block(w, 10, true);
  w.SetSink(&block);
  w.Open();
  const auto post = [&](int codigo) {
    block.BeginRecord(std::to_string(codigo));
    w.Append();
    w.FieldByName("CODIGO").AsInteger(codigo);
    w.Post();
    block.EndRecord();
  };
  post(1);
  block.BeginRecord("x");
  block.LeaveOut(ConvertError("'A' is not a valid integer value"));
  block.EndRecord();
  block.BeginRecord("y");
  block.EndRecord();
  post(2);
  EXPECT_TRUE(block.TakeOutcomes().empty()) << "the first record's row is not sent yet";
  block.Flush();
  const std::vector<TIB_RowOutcome> outcomes = block.TakeOutcomes();
  ASSERT_EQ(Kinds(outcomes), "WL-W");
  EXPECT_EQ(outcomes[1].label, "x");
  EXPECT_EQ(outcomes[1].error, "'A' is not a valid integer value");
  EXPECT_EQ(outcomes[1].reason, "um valor que não é um número inteiro ('A')");
  EXPECT_EQ(outcomes[3].label, "2");
}

// Row by row, the same sink protocol: a refused row is left out or thrown as the sink says.
TEST_F(BlockWriterTest, RowByRowTheSinkLeavesOutOrThrowsAsTold) {
  TIB_RowWriter w(t_->connection, t_->transaction, "BLOCO", {"CODIGO", "NOME", "VALOR"});
  w.SetRowSavepoint(true);
  TIB_RowAlone goOn(true);
  PostAll(w, goOn, {{1, "a"}, {1, "b"}, {2, "c"}});
  EXPECT_EQ(Kinds(goOn.TakeOutcomes()), "WLW");
  TIB_RowAlone stop(false);
  EXPECT_THROW(PostAll(w, stop, {{3, "d"}, {2, "e"}}), RowRefusedError);
  EXPECT_EQ(Kinds(stop.TakeOutcomes()), "W");
  w.SetSink(nullptr);
  t_->transaction.Commit();
  EXPECT_EQ(Rows(db_, "SELECT NOME FROM BLOCO ORDER BY CODIGO"), "a c d");
}

}  // namespace

// A free statement's runs held and sent as one block: every run with its own parameters, the
// rows they inserted counted by the server, and the last, shorter block sent by the same
// prepared statement.
TEST_F(BlockWriterTest, AStatementsRunsGoAsBlocksAndTheirRowsAreCounted) {
  Sql(db_,
      "CREATE TABLE DESCONTO (CONVENIO INTEGER NOT NULL, SUBSECAO INTEGER NOT NULL, VISTA NUMERIC(15,2) DEFAULT 9, "
      "PRAZO NUMERIC(15,4));"
      "INSERT INTO BLOCO (CODIGO) VALUES (10); INSERT INTO BLOCO (CODIGO) VALUES (20); COMMIT;");
  TIB_Query q(t_->connection, t_->transaction);
  q.SQLAdd("INSERT INTO DESCONTO (CONVENIO, SUBSECAO, VISTA, PRAZO)");
  q.SQLAdd("SELECT :CONVENIO, CODIGO, 0.00, :DESCONTO FROM BLOCO");
  TIB_QueryBlock block(q, 2);
  block.Prepare();
  EXPECT_EQ(block.RunsPerBlock(), 2);
  std::int64_t rows = 0;
  for (int convenio : {1, 2, 3}) {
    if (block.Full()) rows += block.Flush();
    q.ParamByName("CONVENIO").AsInteger(convenio);
    q.ParamByName("DESCONTO").AsCurrency(Currency::FromScaled(convenio * 12345));
    block.Add();
  }
  EXPECT_EQ(block.Pending(), 1);
  rows += block.Flush();
  EXPECT_EQ(rows, 6);
  t_->transaction.Commit();
  EXPECT_EQ(Rows(db_, "SELECT CONVENIO, SUBSECAO, VISTA, PRAZO FROM DESCONTO ORDER BY CONVENIO, SUBSECAO"),
            "1:10:0.00:1.2345 1:20:0.00:1.2345 2:10:0.00:2.4690 2:20:0.00:2.4690 3:10:0.00:3.7035 3:20:0.00:3.7035");
}

// A block carries the columns the rules asked for by name before it was prepared; a column
// never asked for is NULL in its rows, not the table's default. A row that holds a value in
// another column after all is written alone, after the rows held before it, and every record
// keeps its place.
TEST_F(BlockWriterTest, ABlockCarriesTheColumnsAskedForAndARowWithAnotherGoesAlone) {
  Sql(db_, "CREATE TABLE PADRAO (CODIGO INTEGER NOT NULL PRIMARY KEY, NOME D_NOME, VALOR INTEGER DEFAULT 7); COMMIT;");
  TIB_RowWriter w(t_->connection, t_->transaction, "PADRAO", {"CODIGO", "NOME", "VALOR"});
  TIB_Column& codigo = w.FieldByName("CODIGO");
  TIB_Column& nome = w.FieldByName("nome");
  TIB_BlockWriter block(w, 10, false);
  block.Expect(4);
  block.Prepare();
  EXPECT_EQ(block.RowsPerBlock(), 4) << "no larger than the stage";
  w.SetSink(&block);
  w.Open();
  for (int i = 1; i <= 4; ++i) {
    block.BeginRecord(std::to_string(i));
    w.Append();
    codigo.AsInteger(i);
    nome.AsString("n" + std::to_string(i));
    if (i == 3) w.FieldByName("VALOR").AsInteger(30);
    w.Post();
    block.EndRecord();
  }
  EXPECT_EQ(block.Pending(), 1) << "the rows before the third were sent before it";
  block.Flush();
  EXPECT_EQ(Kinds(block.TakeOutcomes()), "WWWW");
  t_->transaction.Commit();
  EXPECT_EQ(Rows(db_, "SELECT CODIGO, NOME, VALOR FROM PADRAO ORDER BY CODIGO"),
            "1:n1:<null> 2:n2:<null> 3:n3:30 4:n4:<null>");
}

// A stage of one record writes it alone: no block is prepared for it.
TEST_F(BlockWriterTest, AStageOfOneRecordWritesItAlone) {
  TIB_RowWriter w(t_->connection, t_->transaction, "BLOCO", {"CODIGO", "NOME", "VALOR"});
  TIB_BlockWriter block(w, 256, false);
  block.Expect(1);
  block.Prepare();
  EXPECT_EQ(block.RowsPerBlock(), 1);
  PostAll(w, block, {{1, "um"}});
  EXPECT_EQ(block.Pending(), 0);
  EXPECT_EQ(Kinds(block.TakeOutcomes()), "W");
  t_->transaction.Commit();
  EXPECT_EQ(Rows(db_, "SELECT CODIGO, NOME, VALOR FROM BLOCO"), "1:um:1.50");
}
