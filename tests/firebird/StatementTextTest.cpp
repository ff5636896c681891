/*
 * Checks the SQL lines that TIB_RowWriter builds from a table name and a column list, then uses
 * the same writer against a real database. The text tests share an unopened connection fixture and
 * compare whole lines, so spacing and commas count too. The column lists come from ValdrimSchema,
 * and a column added or dropped there changes the counts expected here. The last test takes each
 * list through open, append and cancel on a new database.
 */
#include <gtest/gtest.h>

#include "TargetTestSupport.h"
#include "import/ValdrimSchema.h"

using namespace tarvo;

namespace {

using Lines = std::vector<std::string>;
using tarvo::test::Server;

// The texts are built without a connection; an unconnected connection is enough.
struct Unconnected {
  TIB_Connection connection;
  // Must stay declared after connection: members are built in declaration order, and this one is
  // constructed from it.
  TIB_Transaction transaction{connection};
};

TEST(StatementTexts, SecaoInFull) {
  Unconnected u;
  TIB_RowWriter w(u.connection, u.transaction, "SECAO", valdrim::kColunasSecao);
  EXPECT_EQ(w.SelectSQL(), (Lines{"SELECT CODIGO", "     , SECAO", "FROM SECAO"}));
  EXPECT_EQ(w.InsertSQL(),
            (Lines{"INSERT INTO SECAO(", "   CODIGO, /*PK*/", "   SECAO)", "VALUES (", "   :CODIGO,", "   :SECAO)"}));
  // The key is itself assigned, so the row is found by :OLD_CODIGO, a parameter separate from the
  // new :CODIGO.
  EXPECT_EQ(w.EditSQL(), (Lines{"UPDATE SECAO SECAO SET", "   SECAO.CODIGO = :CODIGO, /*PK*/",
                                "   SECAO.SECAO = :SECAO", "WHERE", "   CODIGO = :OLD_CODIGO"}));
  EXPECT_EQ(w.DeleteSQL(), (Lines{"DELETE FROM SECAO SECAO", "WHERE", "   CODIGO = :OLD_CODIGO"}));
}

TEST(StatementTexts, LongerColumnListPutsMiddleColumnsOnePerLine) {
  Unconnected u;
  // With two columns there is only a first and a last; four make A and B middle lines, each ending
  // in a comma.
  TIB_RowWriter w(u.connection, u.transaction, "T", {"CODIGO", "A", "B", "C"});
  EXPECT_EQ(w.SelectSQL(), (Lines{"SELECT CODIGO", "     , A", "     , B", "     , C", "FROM T"}));
  EXPECT_EQ(w.InsertSQL(), (Lines{"INSERT INTO T(", "   CODIGO, /*PK*/", "   A,", "   B,", "   C)", "VALUES (",
                                  "   :CODIGO,", "   :A,", "   :B,", "   :C)"}));
  EXPECT_EQ(w.EditSQL(), (Lines{"UPDATE T T SET", "   T.CODIGO = :CODIGO, /*PK*/", "   T.A = :A,", "   T.B = :B,",
                                "   T.C = :C", "WHERE", "   CODIGO = :OLD_CODIGO"}));
  EXPECT_EQ(w.DeleteSQL(), (Lines{"DELETE FROM T T", "WHERE", "   CODIGO = :OLD_CODIGO"}));
}

TEST(StatementTexts, ColumnListsOfTheSixTables) {
  const struct {
    const char* table;
    const std::vector<std::string>& columns;
    size_t count;
    const char* last;
  } cases[] = {
      {"CLIENTES", valdrim::kColunasClientes, 35, "MATRICULA"},
      {"PRODUTOS", valdrim::kColunasProdutos, 37, "QUANTIDADECONVERSAO"},
      {"SECAO", valdrim::kColunasSecao, 2, "SECAO"},
      {"SUBSECAO", valdrim::kColunasSubSecao, 8, "ALTERAPRECOENTRADA"},
      {"FORNECEDORES", valdrim::kColunasFornecedores, 15, "OBSERVACAO"},
      {"CONVENIOS", valdrim::kColunasConvenios, 16, "CODIGOINTERNO"},
  };
  Unconnected u;
  for (const auto& c : cases) {
    // A wrong count ends the whole test here, so later tables go unchecked until it is corrected.
    ASSERT_EQ(c.columns.size(), c.count) << c.table;
    EXPECT_EQ(c.columns.front(), "CODIGO") << c.table;
    EXPECT_EQ(c.columns.back(), c.last) << c.table;
    TIB_RowWriter w(u.connection, u.transaction, c.table, c.columns);
    EXPECT_EQ(w.SelectSQL().size(), c.count + 1) << c.table;
    // The opening line, the names, VALUES and the parameters: for SECAO 2 * 2 + 2 = 6.
    EXPECT_EQ(w.InsertSQL().size(), 2 * c.count + 2) << c.table;
    EXPECT_EQ(w.InsertSQL()[c.count + 2], "   :CODIGO,") << c.table;
    EXPECT_EQ(w.InsertSQL().back(), std::string("   :") + c.last + ")") << c.table;
  }
}

// The six writers open and take a row against the target schema: the lists and the
// schema script agree, and the opened tables, just emptied, are empty.
TEST(StatementTexts, EveryWriterOpensAgainstTheTargetSchema) {
  tarvo::test::Target t(Server().CreateDatabaseNamed("texts"));
  const std::pair<const char*, const std::vector<std::string>*> tables[] = {
      {"CLIENTES", &valdrim::kColunasClientes},
      {"PRODUTOS", &valdrim::kColunasProdutos},
      {"SECAO", &valdrim::kColunasSecao},
      {"SUBSECAO", &valdrim::kColunasSubSecao},
      {"FORNECEDORES", &valdrim::kColunasFornecedores},
      {"CONVENIOS", &valdrim::kColunasConvenios},
  };
  for (const auto& [table, columns] : tables) {
    TIB_RowWriter w(t.connection, t.transaction, table, *columns);
    w.Open();
    EXPECT_EQ(w.State(), TIB_DatasetState::dssBrowse) << table;
    w.Append();
    EXPECT_EQ(w.State(), TIB_DatasetState::dssInsert) << table;
    for (const auto& c : *columns) EXPECT_TRUE(w.FieldByName(c).IsNull()) << table << "." << c;
    // The appended row is dropped without a Post.
    w.Cancel();
  }
  TIB_Query q(t.connection, t.transaction);
  for (const auto& line : valdrim::kSqlCadDesconto) q.SQLAdd(line);
  // Prepared but not executed, so no parameter values are needed.
  q.Prepare();
  EXPECT_TRUE(q.Prepared());
}

}  // namespace
