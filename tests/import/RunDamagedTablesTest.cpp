// Damaged and unusual source tables through the whole run against the real test server: what
// the operator is told, and that the target holds exactly what was committed before.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "RunTestSupport.h"
#include "import/RunReport.h"

namespace tarvo::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const char* const kSuccess = "Importação realizada com sucesso!!!";

// A small store with two records in every table.
TableSetRows Store() {
  return {
      .clientes = {{{"NOMCLIE1", "José da Conceição"}, {"CIDCLIE1", "Três Corações"}}, {{"NOMCLIE1", "Ana"}}},
      .produtos = {{{"CODMAT03", "0001"},
                    {"DESMAT03", "Dipirona"},
                    {"CUSMAT03", "3"},
                    {"VENMAT03", "4"},
                    {"UNISAI03", "CX"},
                    {"GRUMAT03", "7"}},
                   {{"CODMAT03", "0002"},
                    {"DESMAT03", "Sabonete"},
                    {"CUSMAT03", "1"},
                    {"VENMAT03", "2"},
                    {"UNISAI03", "UN"},
                    {"GRUMAT03", "12"}}},
      .subSecao = {{{"CODGRU21", "7"}, {"DESGRU21", "Genéricos"}, {"DESMAX21", "12.5"}},
                   {{"CODGRU21", "12"}, {"DESGRU21", "Perfumaria"}}},
      .fornecedores = {{{"CODFORN2", "3"}, {"FANFORN2", "Drogas Araújo"}}, {{"CODFORN2", "4"}, {"FANFORN2", "Sul"}}},
      .convenios = {{{"CODCON23", "5"}, {"NOMCON23", "Prefeitura"}, {"DESCON23", "2.5"}},
                    {{"CODCON23", "6"}, {"NOMCON23", "Sindicato"}}},
  };
}

Bytes ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::map<std::string, Bytes> FolderContents(const fs::path& folder) {
  std::map<std::string, Bytes> contents;
  for (const auto& entry : fs::directory_iterator(folder))
    contents[entry.path().filename().string()] = ReadBytes(entry.path());
  return contents;
}

class RunDamagedTablesTest : public RunTest {
 protected:
  void ExpectTargetUntouched() {
    EXPECT_EQ(Query("SELECT CODIGO, NOME FROM CLIENTES"), (QueryRows{{"901", "Antigo"}}));
    EXPECT_EQ(Query("SELECT CODIGO, PRODUTO FROM PRODUTOS"), (QueryRows{{"X1", "Antigo"}}));
    EXPECT_EQ(Query("SELECT CODIGO, SECAO FROM SECAO"), (QueryRows{{"9", "Antiga"}}));
    EXPECT_EQ(Query("SELECT CODIGO, NOME FROM SUBSECAO"), (QueryRows{{"9", "Antiga"}}));
    EXPECT_EQ(Query("SELECT CODIGO, NOME FROM FORNECEDORES"), (QueryRows{{"9", "Antigo"}}));
    EXPECT_EQ(Query("SELECT CODIGO, NOME FROM CONVENIOS"), (QueryRows{{"9", "Antigo"}}));
    EXPECT_EQ(Count("descontoconveniosubsecao"), 1);
  }

  // The whole store of Store(), imported.
  void ExpectStoreImported() {
    EXPECT_EQ(Query("SELECT CODIGO, NOME, CIDADERESIDENCIAL FROM CLIENTES ORDER BY CODIGO"),
              (QueryRows{{"1", "José da Conceição", "Três Corações"}, {"2", "Ana", ""}}));
    EXPECT_EQ(Query("SELECT CODIGO, PRODUTO, PRECOVENDA, SUBSECAO FROM PRODUTOS ORDER BY CODIGO"),
              (QueryRows{{"0001", "Dipirona", "4.00", "7"}, {"0002", "Sabonete", "2.00", "12"}}));
    EXPECT_EQ(Query("SELECT CODIGO, NOME FROM SUBSECAO ORDER BY CODIGO"),
              (QueryRows{{"7", "Genéricos"}, {"12", "Perfumaria"}}));
    EXPECT_EQ(Query("SELECT CODIGO, NOME FROM FORNECEDORES ORDER BY CODIGO"),
              (QueryRows{{"3", "Drogas Araújo"}, {"4", "Sul"}}));
    EXPECT_EQ(Query("SELECT CODIGO, NOME FROM CONVENIOS ORDER BY CODIGO"),
              (QueryRows{{"5", "Prefeitura"}, {"6", "Sindicato"}}));
    EXPECT_EQ(Query("SELECT CONVENIO, SUBSECAO FROM descontoconveniosubsecao WHERE CONVENIO <> 9 "
                    "ORDER BY CONVENIO, SUBSECAO"),
              (QueryRows{{"5", "7"}, {"5", "12"}}))
        << "agreement 5 times the two subsections";
  }

  // The old rows again, with only the seeded discount row (runs add theirs to the old ones).
  void Reseed() {
    Sql("DELETE FROM descontoconveniosubsecao; DELETE FROM CLIENTES; DELETE FROM PRODUTOS; DELETE FROM SECAO; "
        "DELETE FROM SUBSECAO; DELETE FROM FORNECEDORES; DELETE FROM CONVENIOS; COMMIT;\n" +
        std::string(kSeedRows));
  }

  // The bytes the fixture writer gives for `rows` in `layout`, to be damaged before writing.
  Bytes TableBytes(const DbfLayout& layout, const std::vector<DbfRow>& rows) {
    const fs::path scratch = programFolder_ / "scratch";
    fs::create_directories(scratch);
    WriteTable(scratch, "T.DBF", layout, rows);
    return ReadBytes(scratch / "T.DBF");
  }
};

// ---------------------------------------------------------------------------------------
// Tables the reader refuses when they open: the run says which table and why, and empties
// nothing. Each case damages one table of an otherwise good store.

TEST_F(RunDamagedTablesTest, ADamagedTableIsRefusedAtOpenAndTheTargetIsUntouched) {
  Reseed();
  struct Case {
    const char* what;
    const char* file;
    const char* table;
    DbfLayout layout;
    std::vector<DbfRow> rows;
    std::function<void(Bytes&, const DbfLayout&)> damage;
    std::string reason;  // the reader's words after "não é uma tabela dBase legível: "
  };
  const TableSetRows store = Store();
  const std::vector<Case> cases = {
      {"a file cut in the middle of a record", "MATER03I.DBF", "OrigProdutos", OrigProdutosLayout(), store.produtos,
       [](Bytes& b, const DbfLayout& l) { b.resize(DbfHeaderLength(l) + DbfRecordLength(l) * 3 / 2); },
       "o cabeçalho conta 2 registros, mas o arquivo tem 1."},
      {"a header count past the data, no end mark", "GRUPO21I.DBF", "OrigSubSecao", OrigSubSecaoLayout(),
       store.subSecao,
       [](Bytes& b, const DbfLayout&) {
         b.pop_back();  // the 0x1A
         PutU32(b, kDbfRecordCountAt, 5);
       },
       "o cabeçalho conta 5 registros, mas o arquivo tem 2."},
      {"a record length longer than the fields", "CLIEN01I.DBF", "OrigClientes", OrigClientesLayout(), store.clientes,
       [](Bytes& b, const DbfLayout& l) {
         PutU16(b, kDbfRecordLengthAt, static_cast<std::uint16_t>(DbfRecordLength(l) + 1));
       },
       "o registro de " + std::to_string(DbfRecordLength(OrigClientesLayout()) + 1) +
           " bytes não confere com os seus campos (1 + " + std::to_string(DbfRecordLength(OrigClientesLayout()) - 1) +
           " bytes)"},
      {"a record length shorter than the fields", "FORNE02I.DBF", "OrigFornecedores", OrigFornecedoresLayout(),
       store.fornecedores, [](Bytes& b, const DbfLayout&) { PutU16(b, kDbfRecordLengthAt, 100); },
       "o registro de 100 bytes não confere com os seus campos (1 + " +
           std::to_string(DbfRecordLength(OrigFornecedoresLayout()) - 1) + " bytes)"},
      {"zero fields: a header of the terminator alone",
       "CONVE23I.DBF",
       "OrigConvenios",
       {},
       {},
       nullptr,
       "a tabela não tem campos."},
      {"zero fields: a header whose field list is empty",
       "CONVE23I.DBF",
       "OrigConvenios",
       {},
       {},
       [](Bytes& b, const DbfLayout&) {
         b.pop_back();                       // the 0x1A
         b.resize(65, 0x20);                 // room for one descriptor, left unused
         PutU16(b, kDbfHeaderLengthAt, 65);  // byte 32 is still the 0x0D terminator
         PutU16(b, kDbfRecordLengthAt, 1);
       },
       "a tabela não tem campos."},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSource(Store());
    Bytes bytes = c.layout.empty() ? BuildDbf({}, {}) : TableBytes(c.layout, c.rows);
    if (c.damage) c.damage(bytes, c.layout);
    WriteBytes(sourceFolder_ / c.file, bytes);
    view.boxes.clear();
    view.statuses.clear();
    Press();

    const Box& box = OnlyBox();
    EXPECT_EQ(box.kind, Box::Error);
    EXPECT_EQ(box.text, std::string(c.table) + ": '" + view.folder + kFolderSeparator + c.file +
                            "' não é uma tabela dBase legível: " + c.reason);
    EXPECT_TRUE(view.buttonEnabled) << "the operator can fix the folder and press again";
    EXPECT_FALSE(view.closed);
    EXPECT_TRUE(view.statuses.empty()) << "no stage started";
    ExpectTargetUntouched();
  }

  // The same window, the damage repaired: the import goes through.
  WriteSource(Store());
  view.boxes.clear();
  Press();
  EXPECT_EQ(OnlyBox().text, kSuccess);
  ExpectStoreImported();
}

// ---------------------------------------------------------------------------------------
// Unusual but sound tables and folders: the import goes through.

// The tables as the old systems wrote them, one of each in one store: a Clipper text field
// longer than 255 bytes, a descriptor array ended by a line feed, a header counting records
// past the end-of-file mark, and records whose flag is damaged. The store imports; the details
// and the report say what was read past, naming the files and the records.
TEST_F(RunDamagedTablesTest, TheTablesTheOldSystemsWroteImportAndTheDetailsSayWhatWasReadPast) {
  TableSetRows store = Store();
  WriteSource(store);
  // The products' application text as a Clipper program keeps it, in a field of 640 bytes.
  const DbfLayout produtos = WithField(OrigProdutosLayout(), {"APLMAT03_1", 'C', 640, 0});
  store.produtos[0]["APLMAT03_1"] = std::string(600, 'a');
  WriteBytes(sourceFolder_ / "MATER03I.DBF", TableBytes(produtos, store.produtos));
  // The clients' descriptors ended by a line feed.
  Bytes clientes = TableBytes(OrigClientesLayout(), store.clientes);
  clientes[DbfHeaderLength(OrigClientesLayout()) - 1] = 0x0A;
  WriteBytes(sourceFolder_ / "CLIEN01I.DBF", clientes);
  // The subsections' header counts 40 records; the mark comes after the 2.
  Bytes subSecao = TableBytes(OrigSubSecaoLayout(), store.subSecao);
  PutU32(subSecao, kDbfRecordCountAt, 40);
  WriteBytes(sourceFolder_ / "GRUPO21I.DBF", subSecao);
  // Records 2 and 4 of the suppliers have a damaged flag; records 1 and 3 are the store's.
  std::vector<DbfRow> fornecedores = {store.fornecedores[0],
                                      {{"CODFORN2", "90"}, {"FANFORN2", "Danificado"}},
                                      store.fornecedores[1],
                                      {{"CODFORN2", "91"}, {"FANFORN2", "Danificado"}}};
  Bytes fornecedoresBytes = TableBytes(OrigFornecedoresLayout(), fornecedores);
  for (std::size_t record : {1u, 3u})
    fornecedoresBytes[DbfHeaderLength(OrigFornecedoresLayout()) + record * DbfRecordLength(OrigFornecedoresLayout())] =
        '+';
  WriteBytes(sourceFolder_ / "FORNE02I.DBF", fornecedoresBytes);

  ImportRun run(view, Settings());
  run.Button1Click();
  const Box& box = OnlyBox();
  ASSERT_EQ(box.text, kSuccess) << box.details;
  ExpectStoreImported();
  EXPECT_NE(box.details.find("GRUPO21I.DBF: o cabeçalho conta 40 registros, mas os dados terminam depois de 2 (marca "
                             "de fim de arquivo); foram lidos os 2 registros do arquivo.\n"),
            std::string::npos)
      << box.details;
  EXPECT_NE(box.details.find("FORNE02I.DBF: 2 registro(s) com a marca de apagado danificada (nem ' ' nem '*') não "
                             "foram importados: 2, 4.\n"),
            std::string::npos)
      << box.details;
  EXPECT_EQ(run.Summary().steps.at(4).read, 2) << "the suppliers' walk visits the two live records";
  const nlohmann::ordered_json report = RunReport(run.Summary(), sourceFolder_.string(), database_, "");
  EXPECT_EQ(report["steps"][3]["reading_notes"].size(), 1u);
  EXPECT_EQ(report["steps"][4]["reading_notes"].size(), 1u);
  EXPECT_FALSE(report["steps"][0].contains("reading_notes"));
}

TEST_F(RunDamagedTablesTest, ALanguageDriverNamingNoKnownCodePageReadsAsCp850) {
  // The fixture writer writes CP850 (driver 0x02); then the byte is replaced.
  for (const int driver : {0x00, 0x4D, 0x99, 0xFF}) {
    SCOPED_TRACE("driver " + std::to_string(driver));
    Reseed();
    WriteSource(Store());
    for (const char* file : {"CLIEN01I.DBF", "GRUPO21I.DBF", "FORNE02I.DBF"}) {
      Bytes bytes = ReadBytes(sourceFolder_ / file);
      bytes[kDbfLanguageDriverAt] = static_cast<std::uint8_t>(driver);
      WriteBytes(sourceFolder_ / file, bytes);
    }
    view.boxes.clear();
    Press();
    EXPECT_EQ(OnlyBox().text, kSuccess);
    ExpectStoreImported();
  }
}

TEST_F(RunDamagedTablesTest, OddFoldersAndFileNamesImportTheWholeStore) {
  struct Case {
    const char* what;
    // Writes the store somewhere under the program folder; returns the folder text to type.
    std::function<std::string()> prepare;
  };
  const fs::path root = programFolder_;
  const std::vector<Case> cases = {
      {"a folder name with accents and blanks",
       [&] {
         const fs::path folder = root / "Importação Farmácia São João" / "Dados de Março";
         WriteTableSet(folder, Store());
         return folder.string();
       }},
      {"file names in lower case",
       [&] {
         const fs::path folder = root / "minusculas";
         WriteTableSet(folder, Store());
         for (const char* name : {"CLIEN01I.DBF", "MATER03I.DBF", "GRUPO21I.DBF", "FORNE02I.DBF", "CONVE23I.DBF"}) {
           std::string lower = name;
           std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
           fs::rename(folder / name, folder / lower);
         }
         return folder.string();
       }},
      {"file names in mixed case, the folder typed with a final separator",
       [&] {
         const fs::path folder = root / "mistas";
         WriteTableSet(folder, Store());
         fs::rename(folder / "MATER03I.DBF", folder / "Mater03i.Dbf");
         fs::rename(folder / "CONVE23I.DBF", folder / "conve23i.DBF");
         return folder.string() + "/";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reseed();
    view.folder = c.prepare();
    view.boxes.clear();
    Press();
    EXPECT_EQ(OnlyBox().text, kSuccess);
    ExpectStoreImported();
  }
}

TEST_F(RunDamagedTablesTest, AReadOnlyFolderImportsAndIsLeftAsItWas) {
  WriteSource(Store());
  const fs::perms read = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const fs::perms enter = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  for (const auto& entry : fs::directory_iterator(sourceFolder_)) fs::permissions(entry.path(), read);
  fs::permissions(sourceFolder_, read | enter);
  const auto before = FolderContents(sourceFolder_);
  fs::file_time_type modified[5];
  const char* files[] = {"CLIEN01I.DBF", "MATER03I.DBF", "GRUPO21I.DBF", "FORNE02I.DBF", "CONVE23I.DBF"};
  for (int i = 0; i < 5; ++i) modified[i] = fs::last_write_time(sourceFolder_ / files[i]);

  Press();
  const auto after = FolderContents(sourceFolder_);
  // So that the folder can be removed afterwards (Windows removes no read-only file).
  fs::permissions(sourceFolder_, fs::perms::owner_all | read | enter);
  for (const auto& entry : fs::directory_iterator(sourceFolder_))
    fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);

  EXPECT_EQ(OnlyBox().text, kSuccess);
  ExpectStoreImported();
  EXPECT_EQ(after, before) << "no file added, removed or changed";
  for (int i = 0; i < 5; ++i) EXPECT_EQ(fs::last_write_time(sourceFolder_ / files[i]), modified[i]) << files[i];
}

// ---------------------------------------------------------------------------------------
// A numeric field that dBase filled with asterisks (the value did not fit its width). The
// table opens; the record fails when the field is read.

constexpr const char* kStars = "***************";  // N(15,2)

TEST_F(RunDamagedTablesTest, AsterisksInAFieldNoStageReadsDoNotMatter) {
  TableSetRows store = Store();
  store.clientes[1]["LIMCLIE1"] = kStars;
  WriteSource(store);
  Press();
  EXPECT_EQ(OnlyBox().text, kSuccess);
  ExpectStoreImported();
}

TEST_F(RunDamagedTablesTest, AsterisksInAProductPriceDropThatProductAndTheRunGoesOn) {
  TableSetRows store = Store();
  store.produtos.insert(
      store.produtos.begin() + 1,
      DbfRow{
          {"CODMAT03", "0009"}, {"DESMAT03", "Estrelas"}, {"CUSMAT03", "2"}, {"VENMAT03", kStars}, {"GRUMAT03", "7"}});
  store.produtos.push_back({{"CODMAT03", "0010"}, {"CUSMAT03", kStars}, {"VENMAT03", "1"}, {"GRUMAT03", "7"}});
  WriteSource(store);
  Press();

  const Box& box = OnlyBox();
  EXPECT_EQ(box.kind, Box::Message);
  EXPECT_EQ(box.text, std::string(kSuccess) + "\n2 produto(s) não importado(s).");
  EXPECT_NE(box.details.find("0009: OrigProdutos: o campo 'VENMAT03' do registro 2 de MATER03I.DBF tem "
                             "'***************', que não é um número\n"),
            std::string::npos)
      << box.details;
  EXPECT_NE(box.details.find("0010: OrigProdutos: o campo 'CUSMAT03' do registro 4 de MATER03I.DBF tem "
                             "'***************', que não é um número\n"),
            std::string::npos)
      << box.details;
  EXPECT_NE(box.details.find("Produtos: 4 lido(s), 2 gravado(s), 2 não importado(s)"), std::string::npos)
      << box.details;
  // Nothing of a dropped product reaches the target; every stage after it ran.
  ExpectStoreImported();
  EXPECT_TRUE(view.closed);
}

// A discount of asterisks ends the run at its record, in the subsection stage or in the last
// stage, with the database exactly as it was: what the stages before it wrote is taken back.
TEST_F(RunDamagedTablesTest, AsterisksInADiscountEndTheRunAtThatRecordWithNothingChanged) {
  struct Case {
    const char* what;
    std::function<void(TableSetRows&)> damage;
    std::string message;
    const char* status;  // the stage that was running
    int stage;           // its place among the gauge's stages
    int progress;        // records counted on the gauge before the failure
  };
  const std::vector<Case> cases = {
      {"a subsection's maximum discount",
       [](TableSetRows& s) {
         s.subSecao.push_back({{"CODGRU21", "20"}, {"DESGRU21", "Estrelas"}, {"DESMAX21", kStars}});
         s.subSecao.push_back({{"CODGRU21", "21"}, {"DESGRU21", "Depois"}});
       },
       "OrigSubSecao: o campo 'DESMAX21' do registro 3 de GRUPO21I.DBF tem '***************', que não é um número.",
       "Importando Subclasses...", 2, 2},
      {"an agreement's discount",
       [](TableSetRows& s) {
         s.convenios.insert(s.convenios.begin() + 1,
                            DbfRow{{"CODCON23", "8"}, {"NOMCON23", "Estrelas"}, {"DESCON23", kStars}});
       },
       "OrigConvenios: o campo 'DESCON23' do registro 2 de CONVE23I.DBF tem '***************', que não é um número.",
       "Importando Convênios...", 4, 1},
  };
  for (const Case& c : cases) {
    for (int rowsPerBlock : {1, ImportSettings::kDefaultRowsPerBlock}) {
      SCOPED_TRACE(std::string(c.what) + " in blocks of " + std::to_string(rowsPerBlock));
      Reseed();
      Sql("SET GENERATOR GEN_CLIENTES_ID TO 900; COMMIT;");
      const std::string before = Server().Contents(database_);
      TableSetRows store = Store();
      c.damage(store);
      WriteSource(store);
      view.boxes.clear();
      view.statuses.clear();
      view.gaugeStages.clear();
      view.closed = false;
      ImportSettings settings = Settings();
      settings.rowsPerBlock = rowsPerBlock;
      Press(settings);

      const Box& box = OnlyBox();
      EXPECT_EQ(box.kind, Box::Error);
      EXPECT_EQ(box.text, c.message + "\nNada foi alterado no banco de dados.");
      EXPECT_FALSE(view.closed);
      EXPECT_TRUE(view.buttonEnabled);
      EXPECT_EQ(view.statuses.back(), c.status);
      ASSERT_EQ(view.gaugeStages.size(), static_cast<std::size_t>(c.stage + 1));
      EXPECT_EQ(view.gaugeStages.back().progress, c.progress);
      EXPECT_EQ(Server().Contents(database_), before) << "every table and generator as before the run";
    }
  }
}

}  // namespace
}  // namespace tarvo::test
