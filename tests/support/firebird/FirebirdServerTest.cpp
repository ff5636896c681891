/*
 * Checks the test server fixture itself against a live Firebird: each test creates a database
 * through the shared Server() and reads it back as text, covering the schema, the parsing of query
 * results and survival of a kill.
 */
#include <gtest/gtest.h>

#include "FirebirdServer.h"

namespace {

using tarvo::test::Server;

TEST(FirebirdServerFixture, CreatesDatabaseWithTheTargetSchema) {
  std::string db = Server().CreateDatabaseNamed("selftest");
  // Seven names are listed, so a missing table lowers the count, which arrives as text.
  EXPECT_EQ(Server().QueryValue(db,
                                "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME IN "
                                "('CLIENTES','PRODUTOS','SECAO','SUBSECAO','FORNECEDORES',"
                                "'CONVENIOS','DESCONTOCONVENIOSUBSECAO')"),
            "7");
  EXPECT_EQ(Server().QueryValue(db, "SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE"), "ISO8859_1");
  EXPECT_EQ(Server().QueryValue(db, "SELECT MON$FORCED_WRITES FROM MON$DATABASE"), "0");
}

TEST(FirebirdServerFixture, QueryKeepsNullsAndLeadingBlanks) {
  std::string db = Server().CreateDatabaseNamed("selftest");
  Server().Isql(db,
                "INSERT INTO SECAO (CODIGO, SECAO) VALUES (1, '  dois');\n"
                "INSERT INTO SUBSECAO (CODIGO, NOME) VALUES (7, 'x');\nCOMMIT;");
  // One row in each table makes the cross join yield exactly one row; B.SECAO was left out of the
  // insert, so it comes back null.
  auto rows = Server().Query(db,
                             "SELECT S.CODIGO, S.SECAO AS NOME_BEM_LONGO, B.SECAO FROM SECAO S "
                             "CROSS JOIN SUBSECAO B");
  // ASSERT stops the test here, since indexing a missing row or column below would be undefined.
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 3u);
  EXPECT_EQ(rows[0][0], "1");
  EXPECT_EQ(rows[0][1], "  dois");
  EXPECT_EQ(rows[0][2], std::nullopt);
}

TEST(FirebirdServerFixture, RestartKeepsDatabases) {
  std::string db = Server().CreateDatabaseNamed("selftest");
  Server().Kill();
  EXPECT_FALSE(Server().Running());
  Server().Restart();
  // A count of zero still proves the table outlived the kill.
  EXPECT_EQ(Server().QueryValue(db, "SELECT COUNT(*) FROM CLIENTES"), "0");
}

}  // namespace
