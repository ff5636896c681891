/*
 * Tests TIB_Query from SQL text through parameters to results, on a live database. Changes go
 * through the test's own connection, while their effect is mostly read back by helpers that take
 * only the database path, so a value they see has been committed. Text is collected with SQLAdd,
 * then run with Open for a select or ExecSQL for a change. SQLClear must come before a new
 * statement, because added lines accumulate.
 */
#include <gtest/gtest.h>

#include "TargetTestSupport.h"
#include "import/ValdrimSchema.h"

using namespace tarvo;

namespace {

using tarvo::test::Server;
using tarvo::test::Sql;
using tarvo::test::Value;

// Builds a new Target on the database named "query" before each test. The connection and
// transaction live in it, so a test's local queries, which refer to them, are destroyed first.
class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override { t_ = std::make_unique<tarvo::test::Target>(Server().CreateDatabaseNamed("query")); }
  // Runs one line as a complete statement. Clearing first lets the same query object be used again
  // and again without the old text staying in front of the new.
  void Exec(TIB_Query& q, const std::string& line) {
    q.SQLClear();
    q.SQLAdd(line);
    q.ExecSQL();
  }
  std::unique_ptr<tarvo::test::Target> t_;
};

TEST_F(QueryTest, DeleteIsCommittedAtOnce) {
  Sql(t_->database, "INSERT INTO SECAO VALUES (1, 'A'); INSERT INTO SECAO VALUES (2, 'B'); COMMIT;");
  TIB_Query q(t_->connection, t_->transaction);
  Exec(q, "DELETE FROM SECAO");
  EXPECT_EQ(Value(t_->database, "SELECT COUNT(*) FROM SECAO"), "0");
  EXPECT_TRUE(t_->transaction.Started());  // retaining: the transaction goes on
}

TEST_F(QueryTest, MaximumReadsAsIntegerAndNullAsZero) {
  TIB_Query q(t_->connection, t_->transaction);
  q.SQLAdd("SELECT MAX(CODIGO) MAXIMO FROM CLIENTES");
  q.Open();
  EXPECT_TRUE(q.Active());
  // MAX over an empty table still returns one row, whose value is NULL. AsInteger turns that into
  // 0, so a caller computing the next code can start from it.
  EXPECT_EQ(q.FieldByName("MAXIMO").AsInteger(), 0);
  EXPECT_EQ(q.FieldByName("maximo").AsInteger(), 0);
  try {
    q.FieldByName("MINIMO");
    ADD_FAILURE();
  } catch (const TargetError& e) {
    EXPECT_STREQ(e.what(), "FieldName: MINIMO not found");
  }
  Sql(t_->database,
      "INSERT INTO CLIENTES (CODIGO, NOME) VALUES (1250, 'A');"
      "INSERT INTO CLIENTES (CODIGO, NOME) VALUES (-3, 'B'); COMMIT;");
  q.SQLClear();
  // Clearing the text also closes the result and drops the prepared statement; otherwise the next
  // Open could run the old one.
  EXPECT_FALSE(q.Active());
  EXPECT_FALSE(q.Prepared());
  q.SQLAdd("SELECT MAX(CODIGO) MAXIMO, MIN(CODIGO) MINIMO FROM CLIENTES");
  q.Open();
  EXPECT_EQ(q.FieldByName("MAXIMO").AsInteger(), 1250);
  EXPECT_EQ(q.FieldByName("MINIMO").AsInteger(), -3);

  // Columns that cannot be NULL come without an indicator of their own.
  q.SQLClear();
  q.SQLAdd("SELECT COUNT(*) N, 5 CINCO, MAX(CODIGO) MAXIMO FROM CLIENTES WHERE CODIGO > 0");
  q.Open();
  EXPECT_EQ(q.FieldByName("N").AsInteger(), 1);
  EXPECT_EQ(q.FieldByName("CINCO").AsInteger(), 5);
  EXPECT_EQ(q.FieldByName("MAXIMO").AsInteger(), 1250);
  // A floating or text value is read as its whole part, within the 32-bit range.
  q.SQLClear();
  q.SQLAdd(
      "SELECT CAST(2.75 AS DOUBLE PRECISION) D, CAST(1e300 AS DOUBLE PRECISION) GRANDE,"
      " CAST(' 12 ' AS VARCHAR(8)) T FROM RDB$DATABASE");
  q.Open();
  // The fraction is cut off, not rounded: 2.75 gives 2 where rounding would give 3. The blanks
  // around the text ' 12 ' are ignored.
  EXPECT_EQ(q.FieldByName("D").AsInteger(), 2);
  EXPECT_EQ(q.FieldByName("T").AsInteger(), 12);
  // 1e300 does not fit in 32 bits, and the reading throws instead of returning a wrapped number.
  EXPECT_THROW(q.FieldByName("GRANDE").AsInteger(), TargetError);
  q.SQLClear();
  q.SQLAdd("SELECT 5 CINCO FROM CLIENTES WHERE CODIGO = 0");
  // Open succeeds on an empty result. Even the constant 5 then reads as 0, because there is no row
  // to take it from.
  q.Open();
  EXPECT_EQ(q.FieldByName("CINCO").AsInteger(), 0) << "no row reads as NULL";
}

// The engine applies SET GENERATOR when the transaction commits: it is committed at once, as
// every change is, so it holds whatever happens to the connection afterwards.
TEST_F(QueryTest, SetGeneratorTakesEffect) {
  TIB_Query q(t_->connection, t_->transaction);
  const std::pair<const char*, const char*> cases[] = {
      {"SET GENERATOR GEN_CLIENTES_ID TO 1250", "1250"},
      {"SET GENERATOR GEN_FORNECEDORES_ID TO -3", "-3"},
      {"SET GENERATOR GEN_SUBSECAO_ID TO 0", "0"},
  };
  for (const auto& [sql, expected] : cases) Exec(q, sql);
  // Disconnecting ends the transaction, and pending work is rolled back. The generators can keep
  // their values only if each statement was already committed.
  t_->connection.Disconnect();
  for (const auto& [sql, expected] : cases) {
    // Cuts the generator's name out of the statement: "SET GENERATOR " is 14 characters long, and
    // in the first case " TO" is found at 29, which leaves the 15 characters of GEN_CLIENTES_ID.
    std::string gen = std::string(sql).substr(14, std::string(sql).find(" TO") - 14);
    EXPECT_EQ(Value(t_->database, "SELECT GEN_ID(" + gen + ", 0) FROM RDB$DATABASE"), expected) << sql;
  }
  // A generator no statement touched must still be at 0.
  EXPECT_EQ(Value(t_->database, "SELECT GEN_ID(GEN_PRODUTOS_ID, 0) FROM RDB$DATABASE"), "0");
}

TEST_F(QueryTest, RefusedStatementRaisesTheEngineError) {
  TIB_Query q(t_->connection, t_->transaction);
  try {
    Exec(q, "SET GENERATOR GEN_NAOEXISTE_ID TO 1");
    ADD_FAILURE();
  } catch (const DatabaseError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("ISC ERROR CODE:", 0), 0u);
    EXPECT_NE(std::string(e.what()).find("GEN_NAOEXISTE_ID"), std::string::npos) << e.what();
  }
}

TEST_F(QueryTest, DiscountStatementInsertsOneRowPerSubsection) {
  // One query object serves all the runs below, its text added once from the list of lines.
  TIB_Query cad(t_->connection, t_->transaction);
  for (const auto& line : valdrim::kSqlCadDesconto) cad.SQLAdd(line);
  // Prepares only the first time, then just changes the parameters between BeginUpdate and
  // EndUpdate. Both values have to be set before ExecSQL, or a run would reuse one from the run
  // before.
  auto run = [&](int convenio, Currency desconto) {
    if (!cad.Prepared()) cad.Prepare();
    cad.BeginUpdate();
    cad.ParamByName("CONVENIO").AsInteger(convenio);
    cad.ParamByName("DESCONTO").AsCurrency(desconto);
    cad.EndUpdate(true);
    cad.ExecSQL();
  };
  run(5, Currency::FromScaled(100000));  // no subsection yet: no row, no failure
  EXPECT_EQ(Value(t_->database, "SELECT COUNT(*) FROM descontoconveniosubsecao"), "0");

  Sql(t_->database,
      "INSERT INTO SUBSECAO (CODIGO, NOME) VALUES (3, 'X');"
      "INSERT INTO SUBSECAO (CODIGO, NOME) VALUES (8, 'Y'); COMMIT;");
  // Currency counts ten-thousandths, so 123456 stands for 12.3456. All four decimals must survive
  // into the table.
  run(7, Currency::FromScaled(123456));  // 12.3456
  run(9, Currency::FromScaled(-25));     // -0.0025
  auto rows = Server().Query(t_->database,
                             "SELECT CONVENIO, SUBSECAO, DESCONTOVISTA, DESCONTOPRAZO FROM "
                             "descontoconveniosubsecao ORDER BY CONVENIO, SUBSECAO");
  // Two runs over two subsections give four rows. The first run, for 5, leaves no trace because
  // there were no subsections to pair it with at the time.
  const tarvo::test::QueryRows expected = {{"7", "3", "0.00", "12.3456"},
                                           {"7", "8", "0.00", "12.3456"},
                                           {"9", "3", "0.00", "-0.0025"},
                                           {"9", "8", "0.00", "-0.0025"}};
  EXPECT_EQ(rows, expected);
  try {
    cad.ParamByName("CODIGO");
    ADD_FAILURE();
  } catch (const TargetError& e) {
    EXPECT_STREQ(e.what(), "FieldName: CODIGO not found");
  }
}

TEST_F(QueryTest, ParameterNamesInsideQuotesAndCommentsStayText) {
  TIB_Query q(t_->connection, t_->transaction);
  // Each trap puts a colon name where a parameter scanner could be misled: a block comment, a
  // quoted text and a line comment. The line comment stands at the very end, so it hides no SQL.
  q.SQLAdd("INSERT INTO SECAO (CODIGO, SECAO) /* :NADA */");
  q.SQLAdd("VALUES (:CODIGO, ':SECAO' || :SUFIXO) -- :OUTRO");
  q.ParamByName("CODIGO").AsInteger(4);
  q.ParamByName("SUFIXO").AsInteger(2);
  q.ExecSQL();
  // Only :SUFIXO is replaced. The quoted ':SECAO' stays as written and the integer 2 is appended
  // to it.
  EXPECT_EQ(Value(t_->database, "SELECT SECAO FROM SECAO WHERE CODIGO = 4"), ":SECAO2");
  EXPECT_THROW(q.ParamByName("NADA"), TargetError);
  EXPECT_THROW(q.ParamByName("OUTRO"), TargetError);
}

}  // namespace
