// The stages end to end: real .DBF tables in, real rows out, through the whole run against the
// test server.
#include <string>
#include <vector>

#include "RunTestSupport.h"

namespace tarvo::test {
namespace {

// Money fields with five decimals, so halves and tenths of a cent can be stored.
DbfLayout Precise(DbfLayout layout, std::initializer_list<const char*> fields) {
  // Each call takes the layout over and hands back the changed one, so the fields add up. A cost
  // such as 0.00994 needs all five decimals to reach the run as written.
  for (const char* f : fields) layout = WithField(std::move(layout), {f, 'N', 16, 5});
  return layout;
}

// Fixture for whole runs over a source folder whose cost, price and discount fields are finer than
// in the declared layouts, so that the tests can place values just below and just above the
// limits.
class RunStagesTest : public RunTest {
 protected:
  // WriteSource comes first because it writes the complete set; the three tables with Precise
  // fields then replace their plain versions, with the same rows. In the reverse order the plain
  // layouts would win and the small fractions would be lost.
  void WriteStore(const TableSetRows& rows) {
    WriteSource(rows);
    WriteTable(sourceFolder_, "MATER03I.DBF", Precise(OrigProdutosLayout(), {"CUSMAT03", "VENMAT03"}), rows.produtos);
    WriteTable(sourceFolder_, "GRUPO21I.DBF", Precise(OrigSubSecaoLayout(), {"DESMAX21"}), rows.subSecao);
    WriteTable(sourceFolder_, "CONVE23I.DBF", Precise(OrigConveniosLayout(), {"DESCON23"}), rows.convenios);
  }
};

TEST_F(RunStagesTest, ClientsAreNumberedFormattedAndWrittenByTheRunsOneCommit) {
  // Four records: one in the usual formats, one wholly blank, one with other punctuation and a
  // name that is too long, and one whose numbers have digit counts that fit no format. The source
  // code 0777 must not reach the target, where clients are numbered 1 to 4 in reading order.
  WriteStore({.clientes = {
                  {{"NOMCLIE1", "José da Conceição Araújo"},
                   {"ENDCLIE1", "Rua São João, 12"},
                   {"BAICLIE1", "Centro"},
                   {"CIDCLIE1", "Três Corações"},
                   {"ESTCLIE1", "MG"},
                   {"CEPCLIE1", "37500000"},
                   {"CGCCLIE1", "123.456.789-01"},
                   {"IESCLIE1", "MG-12.345.678"},
                   {"TELCLIE1", "3821-1234"},
                   {"CELCLIE1", "35998877665"},
                   {"CODCLIE1", "0777"}},
                  {},
                  {{"NOMCLIE1", "Maria Aparecida dos Santos Magalhães Ribeiro Filha"},
                   {"CEPCLIE1", "1234"},
                   {"CGCCLIE1", "12345678000190"},
                   {"TELCLIE1", "3538211234"},
                   {"CELCLIE1", "11-98765432"},
                   {"IESCLIE1", " 12 345 "}},
                  {{"NOMCLIE1", "Sem Formatos"},
                   {"CEPCLIE1", "sem cep"},
                   {"CGCCLIE1", "123456789012"},
                   {"TELCLIE1", "99821-1234"},
                   {"CELCLIE1", "(35)3821"}},
              }});
  // -1 stands for "not measured yet", so that a measured 0 can be told from a callback that never
  // ran.
  long clientsSeenDuringProducts = -1;
  view.onProcessMessages = [&](const std::string& status) {
    // The callback may come many times during the products stage; the check for a negative value
    // keeps the first reading. By then the clients' stage is over, so any row visible from outside
    // would mean an early commit.
    if (status == "Importando Produtos..." && clientsSeenDuringProducts < 0)
      clientsSeenDuringProducts = Count("CLIENTES");
  };
  Press();
  ASSERT_EQ(OnlyBox().text,
            "Importação realizada com sucesso!!!\n1 texto(s) cortado(s) para caber na coluna (veja os detalhes).");
  EXPECT_NE(OnlyBox().details.find("Clientes: 4 lido(s), 4 gravado(s), 1 texto(s) cortado(s),"), std::string::npos)
      << OnlyBox().details;
  // The lengths count characters, not UTF-8 bytes: the name has 50 with its "ã" counted once, and
  // the 40 that are kept end in "Rib".
  EXPECT_NE(OnlyBox().details.find("\nCLIENTES 3 NOME: 50 -> 40\n"), std::string::npos) << OnlyBox().details;
  EXPECT_EQ(clientsSeenDuringProducts, 0) << "a second connection reads nothing of the run until its commit";

  // Formatting goes by the digits alone. Phones: 3821-1234 has 8 and gets the area code (35),
  // 3538211234 has 10 and is only punctuated, while 11 digits (35998877665), 9 or 6 give NULL.
  // Postal codes: 37500000 becomes 37500-000, the short 1234 becomes "1234-", and no digits at all
  // give NULL. CIC: 11 and 14 digits have their own patterns, 12 give NULL. Plain texts turn blank
  // into the empty text, not NULL.
  const QueryRows expected = {
      {"1", "José da Conceição Araújo", "Rua São João, 12", "Centro", "Três Corações", "MG", "37500-000",
       "123.456.789-01", "MG-12.345.678", "(35)3821-1234", std::nullopt},
      {"2", "", "", "", "", "", std::nullopt, std::nullopt, "", std::nullopt, std::nullopt},
      {"3", "Maria Aparecida dos Santos Magalhães Rib", "", "", "", "", "1234-", "12.345.678/0001-90", " 12 345",
       "(35)3821-1234", "(11)9876-5432"},
      {"4", "Sem Formatos", "", "", "", "", std::nullopt, std::nullopt, "", std::nullopt, std::nullopt},
  };
  EXPECT_EQ(
      Query("SELECT CODIGO, NOME, ENDERECORESIDENCIAL, BAIRRORESIDENCIAL, CIDADERESIDENCIAL, "
            "ESTADORESIDENCIAL, CEPRESIDENCIAL, CIC, RG, TELEFONERESIDENCIAL, CELULAR FROM CLIENTES ORDER BY CODIGO"),
      expected);
  // RG keeps its leading blank; the text rule drops only trailing ones.
  EXPECT_EQ(Value("SELECT '[' || RG || ']' FROM CLIENTES WHERE CODIGO = 3"), "[ 12 345]");
  EXPECT_EQ(Value("SELECT '[' || NOME || ']' FROM CLIENTES WHERE CODIGO = 2"), "[]") << "blank is the empty text";
  // Columns the stage never writes stay NULL, defaults of the table included.
  EXPECT_EQ(Count("CLIENTES WHERE NASCIMENTO IS NULL AND DATAABERTURA IS NULL AND INDICACAO IS NULL AND "
                  "EMPRESA IS NULL AND CEPEMPRESA IS NULL AND EMAIL IS NULL AND OBSEVACOES IS NULL AND "
                  "CONVENIOS IS NULL AND DIAVENCIMENTO IS NULL AND LIMITEDECOMPRA IS NULL AND DESCONTOVISTA IS NULL "
                  "AND DESCONTOPRAZO IS NULL AND BLOQUEIACLIENTE IS NULL AND MATRICULA IS NULL"),
            4);
  // The generator ends at the last number given out, so the next client would get 5.
  EXPECT_EQ(Generator("GEN_CLIENTES_ID"), 4);
}

TEST_F(RunStagesTest, ProductsConvertPricesMarginUnitAndGroupAndDropWhatFails) {
  // Builds one product whose name carries its code, so that a row or a drop can be traced back to
  // its record. The fiscal class is the same for all, which lets one count check it for every row.
  auto produto = [](std::string codigo, std::string custo, std::string venda, std::string unidade, std::string grupo) {
    return DbfRow{{"CODMAT03", codigo},      {"DESMAT03", "Produto " + codigo},
                  {"CUSMAT03", custo},       {"VENMAT03", venda},
                  {"UNISAI03", unidade},     {"GRUMAT03", grupo},
                  {"CLAFIS03", "3004.90.99"}};
  };
  TableSetRows rows;
  // The costs and prices probe the margin, the units their cut to two characters, and the groups
  // the conversion to a number. Records 11 to 13 are the ones that must be dropped; record 14
  // follows them to show that the stage goes on after a drop.
  rows.produtos = {
      produto("0001", "3", "4", "UN", "12"),        produto("0002", "0.03", "0.05", " UN", "7"),
      produto("0003", "1.28", "1.29", "CX1", "12"), produto("0004", "10", "5", "KG", "0"),
      produto("0005", "2", "0", "", "00"),          produto("0006", "0.01", "1", "UN", "000"),
      produto("0007", "0.00999", "2", "UN", "1"),   produto("0008", "0.00994", "2", "UN", "1"),
      produto("0009", "", "1.5", "UN", "1"),        produto("0010", "-1", "1.5", "UN", "1"),
      produto("0001", "5", "6", "UN", "1"),  // the code is already in use
      produto("0012", "1", "2", "UN", ""),   // a group that is no number
      produto("0013", "1", "2", "UN", "A"),         produto("0014", "1", "2", "UN", "$1F"),
  };
  // Changes the last record, 0014, and has to happen before WriteStore puts the rows into the
  // file.
  rows.produtos.back()["DESMAT03"] = "PROTETOR SOLAR FPS 50 LOÇÃO HIDRATANTE PELE SECA";
  WriteStore(rows);
  Press();

  const Box& box = OnlyBox();
  EXPECT_EQ(box.kind, Box::Message);
  // Only the 48-character name counts as a cut text; shortening the unit "CX1" to "CX" is not
  // reported.
  EXPECT_EQ(box.text,
            "Importação realizada com sucesso!!!\n3 produto(s) não importado(s).\n"
            "1 texto(s) cortado(s) para caber na coluna (veja os detalhes).");
  EXPECT_NE(box.details.find("\nPRODUTOS 0014 PRODUTO: 48 -> 40\n"), std::string::npos) << box.details;
  EXPECT_NE(box.details.find("\n0001: código repetido: já existe um registro com este código\n"), std::string::npos)
      << box.details;
  EXPECT_NE(box.details.find("\n0012: um valor vazio onde é preciso um número inteiro\n"), std::string::npos)
      << box.details;
  EXPECT_NE(box.details.find("\n0013: um valor que não é um número inteiro ('A')\n"), std::string::npos) << box.details;
  // The failure's own text stays in the summary, for the report.
  ASSERT_TRUE(view.ended);
  // The drops keep the order of the records: the repeated 0001, then 0012, then 0013. The size is
  // asserted first because the lines below index into the list.
  ASSERT_EQ(view.ended->droppedProducts.size(), 3u);
  EXPECT_NE(view.ended->droppedProducts[0].error.find("ISC ERROR CODE:335544665"), std::string::npos);
  // The summary holds the bare message, without the point that the box adds when such a failure
  // ends a run.
  EXPECT_EQ(view.ended->droppedProducts[1].error, "'' is not a valid integer value");
  EXPECT_EQ(view.ended->droppedProducts[2].name, "Produto 0013");
  EXPECT_NE(box.details.find("Produtos: 14 lido(s), 11 gravado(s), 3 não importado(s)"), std::string::npos)
      << box.details;

  // The margin is (price - cost) / cost * 100: 3 and 4 give 33.3333, 10 and 5 give -50. For 1.28
  // and 1.29 it is 0.78125, stored as 0.7812. The cost is rounded to four decimals before it is
  // used: 0.00999 becomes 0.0100 and gives 19900, but 0.00994 becomes 0.0099, below 0.01, so cost
  // and margin are both NULL, as for an empty or negative cost. The unit " UN" is cut to " U" and
  // then loses its blank. Groups 0, 00 and 000 become 6, and "$1F" is read as hexadecimal 31.
  const QueryRows expected = {
      {"0001", "3.0000", "33.3333", "4.00", "UN", "12"},       {"0002", "0.0300", "66.6667", "0.05", "U", "7"},
      {"0003", "1.2800", "0.7812", "1.29", "CX", "12"},        {"0004", "10.0000", "-50.0000", "5.00", "KG", "6"},
      {"0005", "2.0000", "-100.0000", "0.00", "", "6"},        {"0006", "0.0100", "9900.0000", "1.00", "UN", "6"},
      {"0007", "0.0100", "19900.0000", "2.00", "UN", "1"},     {"0008", std::nullopt, std::nullopt, "2.00", "UN", "1"},
      {"0009", std::nullopt, std::nullopt, "1.50", "UN", "1"}, {"0010", std::nullopt, std::nullopt, "1.50", "UN", "1"},
      {"0014", "1.0000", "100.0000", "2.00", "UN", "31"},
  };
  EXPECT_EQ(Query("SELECT CODIGO, PRECOCUSTO, LUCRO, PRECOVENDA, UNIDADE, SUBSECAO FROM PRODUTOS ORDER BY CODIGO"),
            expected);
  EXPECT_EQ(Value("SELECT PRODUTO FROM PRODUTOS WHERE CODIGO = '0014'"), "PROTETOR SOLAR FPS 50 LOÇÃO HIDRATANTE P");
  EXPECT_EQ(Value("SELECT PRODUTO FROM PRODUTOS WHERE CODIGO = '0001'"), "Produto 0001") << "the first one stays";
  // Fixed values and untouched columns in one condition; 11 is every row written, 14 read less 3
  // dropped.
  EXPECT_EQ(Count("PRODUTOS WHERE SECAO = 1 AND TRIBUTACAO = 'Substituição Tributária' AND ALIQUOTA = 0 AND "
                  "BASECALCULO = 0 AND ESTOQUEATUAL = 0 AND NCM = '3004.90.99' AND CODIGOAUXILIAR IS NULL AND "
                  "DESCONTO IS NULL AND IMPRIMIR IS NULL AND ESTOQUEMINIMO IS NULL AND FRACIONAMENTO IS NULL"),
            11);
  // Makes sure that index 1, the products' gauge, exists before it is read.
  ASSERT_GE(view.gaugeStages.size(), 2u);
  EXPECT_EQ(view.gaugeStages[1].max, 14);
  EXPECT_EQ(view.gaugeStages[1].progress, 14) << "a dropped product counts on the gauge";
}

TEST_F(RunStagesTest, SubsectionsSuppliersAgreementsAndDiscountRows) {
  TableSetRows rows;
  // Codes arrive with blanks or zeros (" 12", "003") and are stored as numbers. The maximum
  // discount follows the rule of the costs: 0.00999 rounds to 0.0100 and is kept as 0.01, while
  // 0.0099 stays below 0.01 and becomes NULL.
  rows.subSecao = {
      {{"CODGRU21", "7"}, {"DESGRU21", "Genéricos"}, {"DESMAX21", "12.5"}},
      {{"CODGRU21", " 12"}, {"DESGRU21", "Perfumaria"}, {"DESMAX21", "0.0099"}},
      {{"CODGRU21", "003"}, {"DESGRU21", "Higiene"}, {"DESMAX21", "0.01"}},
      {{"CODGRU21", "4"}, {"DESGRU21", "Infantil"}, {"DESMAX21", "0.00999"}},
      {{"CODGRU21", "5"}, {"DESGRU21", "Vitaminas"}},
  };
  // FANFORN2 fills NOME and NOMFORN2 fills RAZAOSOCIAL, with no fallback from one to the other:
  // supplier 3 has an empty NOME. A postal code needs 8 digits here, so 3750000 gives NULL where a
  // client's short one is still formatted. The CGC keeps its digits only, and a missing one
  // becomes the empty text.
  rows.fornecedores = {
      {{"CODFORN2", "0012"},
       {"FANFORN2", "Drogas Araújo"},
       {"NOMFORN2", "Distribuidora Araújo Ltda"},
       {"CEPFORN2", "37500000"},
       {"TELFORN2", "3821-1234"},
       {"CGCFORN2", "123.456.789-01"},
       {"IESFORN2", "ISENTO"},
       {"ENDFORN2", "Rua A"},
       {"BAIFORN2", "Centro"},
       {"CIDFORN2", "Lavras"},
       {"ESTFORN2", "MG"}},
      {{"CODFORN2", "3"},
       {"NOMFORN2", "Só Razão Social"},
       {"CEPFORN2", "3750000"},
       {"TELFORN2", "35-38211234"},
       {"IESFORN2", "001.234.567"}},
      {{"CODFORN2", "7"},
       {"FANFORN2", "Sete"},
       {"TELFORN2", "99821-1234"},
       {"CGCFORN2", "12345678000195"},
       {"CEPFORN2", "3750-000"}},
  };
  // Code 14 is skipped, and its discount of 0.1 with it. Of the others only 5 (2.5) and 41 (0.01)
  // reach the limit of 0.01 and get discount rows; 0.0099, an absent value and -1 do not.
  rows.convenios = {
      {{"CODCON23", "5"},
       {"NOMCON23", "Prefeitura"},
       {"DESCON23", "2.5"},
       {"CEPCON23", "37500000"},
       {"ENDCON23", "Praça"},
       {"BAICON23", "Centro"},
       {"CIDCON23", "Varginha"},
       {"ESTCON23", "MG"}},
      {{"CODCON23", "14"}, {"NOMCON23", "Nunca importado"}, {"DESCON23", "0.1"}},
      {{"CODCON23", "41"}, {"NOMCON23", "Sindicato"}, {"DESCON23", "0.01"}},
      {{"CODCON23", "1"}, {"NOMCON23", "Quase"}, {"DESCON23", "0.0099"}},
      {{"CODCON23", "2"}, {"NOMCON23", "Sem desconto"}},
      {{"CODCON23", "3"}, {"NOMCON23", "Negativo"}, {"DESCON23", "-1"}, {"CEPCON23", "3750000"}},
  };
  WriteStore(rows);
  // A row from before the run, with codes that no record uses, to show that the discount table is
  // added to and not emptied.
  Sql("INSERT INTO descontoconveniosubsecao (CONVENIO, SUBSECAO, DESCONTOVISTA, DESCONTOPRAZO) VALUES (99, 99, 0, 1);"
      "COMMIT;");
  Press();
  ASSERT_EQ(OnlyBox().text, "Importação realizada com sucesso!!!");

  EXPECT_EQ(Query("SELECT CODIGO, NOME, SECAO, DESCONTOMAXIMO, NAOATUALIZA, ALTERAPRECOENTRADA, SENHALIBERACAO, "
                  "COMISSAO FROM SUBSECAO ORDER BY CODIGO"),
            (QueryRows{{"3", "Higiene", "1", "0.01", "N", "N", std::nullopt, std::nullopt},
                       {"4", "Infantil", "1", "0.01", "N", "N", std::nullopt, std::nullopt},
                       {"5", "Vitaminas", "1", std::nullopt, "N", "N", std::nullopt, std::nullopt},
                       {"7", "Genéricos", "1", "12.50", "N", "N", std::nullopt, std::nullopt},
                       {"12", "Perfumaria", "1", std::nullopt, "N", "N", std::nullopt, std::nullopt}}));

  EXPECT_EQ(Query("SELECT CODIGO, NOME, RAZAOSOCIAL, CEP, TELEFONE, CGC, INSCRICAOESTADUAL, CIDADE FROM FORNECEDORES "
                  "ORDER BY CODIGO"),
            (QueryRows{{"3", "", "Só Razão Social", std::nullopt, "(35)3821-1234", "", "001.234.567", ""},
                       {"7", "Sete", "", std::nullopt, std::nullopt, "12345678000195", "", ""},
                       {"12", "Drogas Araújo", "Distribuidora Araújo Ltda", "37500-000", "(35)3821-1234", "12345678901",
                        "ISENTO", "Lavras"}}));

  // DESCONTO stays NULL even for agreement 5: its 2.5 goes to the discount table instead.
  // CODIGOINTERNO repeats the code.
  EXPECT_EQ(Query("SELECT CODIGO, CODIGOINTERNO, NOME, CEP, DESCONTO FROM CONVENIOS ORDER BY CODIGO"),
            (QueryRows{{"1", "1", "Quase", std::nullopt, std::nullopt},
                       {"2", "2", "Sem desconto", std::nullopt, std::nullopt},
                       {"3", "3", "Negativo", std::nullopt, std::nullopt},
                       {"5", "5", "Prefeitura", "37500-000", std::nullopt},
                       {"41", "41", "Sindicato", std::nullopt, std::nullopt}}));

  // Each agreement with a discount gets one row for each subsection, whatever that subsection's
  // own maximum is: 2 times 5, plus the older row, makes 11. The rows are pushed in the order of
  // the query, where 12 sorts after 7 because the codes are numbers.
  QueryRows discounts;
  for (const char* sub : {"3", "4", "5", "7", "12"}) discounts.push_back({"5", sub, "0.00", "2.5000"});
  for (const char* sub : {"3", "4", "5", "7", "12"}) discounts.push_back({"41", sub, "0.00", "0.0100"});
  discounts.push_back({"99", "99", "0.00", "1.0000"});
  EXPECT_EQ(Query("SELECT CONVENIO, SUBSECAO, DESCONTOVISTA, DESCONTOPRAZO FROM descontoconveniosubsecao "
                  "ORDER BY CONVENIO, SUBSECAO"),
            discounts);

  // The highest code counts, not the number of rows: three suppliers, but 12.
  EXPECT_EQ(Generator("GEN_SUBSECAO_ID"), 12);
  EXPECT_EQ(Generator("GEN_FORNECEDORES_ID"), 12);
  EXPECT_EQ(Generator("GEN_CONVENIOS_ID"), 41);
  ASSERT_EQ(view.gaugeStages.size(), 5u);
  for (const auto& stage : view.gaugeStages) EXPECT_EQ(stage.progress, stage.max);
  EXPECT_EQ(view.gaugeStages[4].max, 6) << "agreement 14 counts on the gauge";

  const std::string& details = OnlyBox().details;
  EXPECT_NE(details.find("Convênios: 6 lido(s), 5 gravado(s), 1 ignorado(s)"), std::string::npos) << details;
  EXPECT_NE(details.find("GEN_CONVENIOS_ID = 41"), std::string::npos) << details;

  // A second run empties and fills the tables again, and adds its discount rows next to the
  // first run's.
  view.boxes.clear();
  Press();
  ASSERT_EQ(OnlyBox().text, "Importação realizada com sucesso!!!");
  EXPECT_EQ(Count("CONVENIOS"), 5);
  // The 11 rows of the first run and 10 new ones: the agreements are written again, so their
  // discount rows are doubled.
  EXPECT_EQ(Count("descontoconveniosubsecao"), 21);
}

TEST_F(RunStagesTest, ADiscountWithoutSubsectionsWritesNoDiscountRow) {
  WriteStore({.convenios = {{{"CODCON23", "5"}, {"NOMCON23", "Prefeitura"}, {"DESCON23", "2.5"}}}});
  Press();
  ASSERT_EQ(OnlyBox().text, "Importação realizada com sucesso!!!");
  EXPECT_EQ(Count("CONVENIOS"), 1);
  // The discount of 2.5 is spread over the subsections, and with none imported there is nothing to
  // write; the agreement itself is still stored.
  EXPECT_EQ(Count("descontoconveniosubsecao"), 0);
}

// A supplier the database refuses ends the run in its stage, and everything the run had written
// before it (the clients, the products, the emptying of every table) is taken back.
TEST_F(RunStagesTest, AFailingSupplierEndsTheRunWithNothingChanged) {
  Sql(kSeedRows);
  // Firebird generators stand outside transactions, so a rollback would not bring a changed one
  // back. The 77 would show a reset left behind by the failed run.
  Sql("SET GENERATOR GEN_CLIENTES_ID TO 77; COMMIT;");
  // Taken after the seed rows and the generator are in place and before the run starts, as the
  // state to return to.
  const std::string before = Server().Contents(database_);
  WriteStore({.clientes = {{{"NOMCLIE1", "A"}}},
              .fornecedores = {{{"CODFORN2", "1"}, {"FANFORN2", "Um"}},
                               {{"CODFORN2", "1"}, {"FANFORN2", "Repetido"}},
                               {{"CODFORN2", "2"}, {"FANFORN2", "Dois"}}},
              .convenios = {{{"CODCON23", "5"}, {"NOMCON23", "C"}}}});
  // The run is created here instead of through Press because its summary is read afterwards.
  ImportRun run(view, Settings());
  run.Button1Click();
  const Box& box = OnlyBox();
  EXPECT_EQ(box.kind, Box::Error);
  EXPECT_EQ(box.text.rfind("ISC ERROR CODE:", 0), 0u) << box.text;
  EXPECT_NE(box.text.find("\nNada foi alterado no banco de dados."), std::string::npos) << box.text;
  EXPECT_EQ(view.statuses.back(), "Importando Fornecedores...");
  EXPECT_EQ(run.Summary().outcome, RunOutcome::FailedUnchanged);
  // Unlike the gauge, the steps include the classes stage: clients, products, classes, subclasses,
  // suppliers. Index 4 is therefore the suppliers, and the agreements were not reached.
  ASSERT_EQ(run.Summary().steps.size(), 5u);
  EXPECT_EQ(run.Summary().steps[4].read, 1) << "the records before the refused one";
  // Supplier 1 was accepted before its repeated code was refused. The step still says 1 written
  // although the rollback took that row back, so these counts tell how far the run came, not what
  // the database holds.
  EXPECT_EQ(run.Summary().steps[4].written, 1);
  EXPECT_EQ(Server().Contents(database_), before) << "every table and generator as before the run";
}

}  // namespace
}  // namespace tarvo::test
