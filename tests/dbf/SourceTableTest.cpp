// The source tables as the import uses them: declared fields, binding on open, the folder
// and file lookup, walking the records and the three field reads, all through real .DBF
// files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "TempFolder.h"
#include "convert/ConvertError.h"
#include "dbf/CodePage.h"
#include "dbf/SourceError.h"
#include "dbf/TTable.h"
#include "import/OrigTabelas.h"
#include "support/dbf/DbfWriter.h"

using namespace tarvo;

namespace t = tarvo::test;
using testing::HasSubstr;

namespace {

// A path as UTF-8 text, and back.
std::string Utf8Of(const std::filesystem::path& path) {
  // u8string gives UTF-8 on each system, where string() on Windows would go through the narrow
  // code page. Its char8_t elements do not convert to std::string, so they are copied one by one.
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}
// A path built from char8_t text is read as UTF-8; built from the plain std::string it would be
// read in the system's narrow encoding, and accents could be lost on Windows.
std::filesystem::path PathOfUtf8(const std::string& text) { return std::u8string(text.begin(), text.end()); }

// Gives the message of the SourceError that the action throws. Other exceptions pass through and
// fail the test, and an action that does not throw gives a text that matches none of the expected
// messages.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const SourceError& e) {
    return e.what();
  }
  return "(no error)";
}

// ---------------------------------------------------------------------------------------
// Declared fields

struct Declared {
  // Points into the OrigTabelas of the test, which has to outlive the list.
  TTable* table;
  t::DbfLayout layout;
  const char* tableName;
  std::size_t count;
};

// Holds the fields that OrigTabelas declares against the layouts the test writer uses, position by
// position. The other tests write their files from these layouts, so a difference between the two
// would make their results meaningless. No file is opened here.
TEST(OrigTabelas, DeclareEveryFieldInOrderWithItsTypeAndSize) {
  OrigTabelas o;
  const std::vector<Declared> tables = {
      {&o.OrigClientes, t::OrigClientesLayout(), "CLIEN01I.DBF", 59},
      {&o.OrigProdutos, t::OrigProdutosLayout(), "MATER03I.DBF", 69},
      {&o.OrigSubSecao, t::OrigSubSecaoLayout(), "GRUPO21I.DBF", 4},
      {&o.OrigFornecedores, t::OrigFornecedoresLayout(), "FORNE02I.DBF", 35},
      {&o.OrigConvenios, t::OrigConveniosLayout(), "CONVE23I.DBF", 13},
  };
  for (const auto& d : tables) {
    SCOPED_TRACE(d.table->Name());
    EXPECT_EQ(d.table->TableName(), d.tableName);
    EXPECT_EQ(d.table->DatabaseName(), "C:\\Orbisoft\\Importações\\Importação KELDAN Tarvo\\DADOS");
    EXPECT_FALSE(d.table->Active());
    // Both sizes are asserted, not just expected: the loop below indexes the two lists with the
    // same i and would run past the end of a shorter one.
    ASSERT_EQ(d.table->Fields().size(), d.count);
    ASSERT_EQ(d.layout.size(), d.count);
    for (std::size_t i = 0; i < d.count; ++i) {
      const TField& f = *d.table->Fields()[i];
      const t::DbfFieldSpec& spec = d.layout[i];
      SCOPED_TRACE(spec.name);
      EXPECT_EQ(f.FieldName(), spec.name);
      // The object's name is the table's name followed by the field's: OrigClientes and NOMCLIE1
      // give OrigClientesNOMCLIE1.
      EXPECT_EQ(f.Name(), d.table->Name() + spec.name);
      switch (spec.type) {
        case 'C':
          EXPECT_EQ(f.DataType(), TFieldType::ftString);
          EXPECT_EQ(f.Size(), spec.length);
          break;
        case 'L':
          EXPECT_EQ(f.DataType(), TFieldType::ftBoolean);
          EXPECT_EQ(f.Size(), 0);
          break;
        case 'N':
          // An N field is declared by its decimals: none makes a SmallInt, one or more a Float.
          // Only string fields carry a size; the others have 0.
          EXPECT_EQ(f.DataType(), spec.decimals > 0 ? TFieldType::ftFloat : TFieldType::ftSmallint);
          EXPECT_EQ(f.Size(), 0);
          break;
        default:
          // A layout type without a case above fails the test, so a new kind of field cannot pass
          // unchecked.
          ADD_FAILURE() << "unexpected layout type " << spec.type;
      }
    }
  }
  // Members are the field objects the stages read through.
  EXPECT_EQ(o.OrigClientes.Fields()[1], &o.OrigClientesNOMCLIE1);
  EXPECT_EQ(o.OrigProdutos.Fields()[47], &o.OrigProdutosAPLMAT03_1);
  EXPECT_EQ(o.OrigClientesDOCCLIE1.Size(), 20);
  EXPECT_EQ(o.OrigClientesLIMCLIE1.DataType(), TFieldType::ftFloat);
  EXPECT_EQ(o.OrigClientesNFICLIE1.DataType(), TFieldType::ftSmallint);
  EXPECT_EQ(o.OrigClientesSPCCLIE1.DataType(), TFieldType::ftBoolean);
}

TEST(OrigTabelas, AFullTableSetOpensAndReads) {
  TempFolder dir;
  t::TableSetRows rows;
  rows.clientes = {{{"NOMCLIE1", "JOSÉ DA CONCEIÇÃO"}, {"CEPCLIE1", "01310100"}}};
  rows.produtos = {{{"CODMAT03", "7891234567890"}, {"GRUMAT03", "12"}, {"VENMAT03", "12.50"}}, {{"CODMAT03", "2"}}};
  rows.subSecao = {{{"CODGRU21", "12"}, {"DESGRU21", "GENÉRICOS"}, {"DESMAX21", "10.00"}}};
  // Tables without rows in the set are written too, with no record in them: all five open below,
  // and OrigFornecedores counts 0.
  t::WriteTableSet(dir.Path(), rows);

  OrigTabelas o;
  for (TTable* table : o.Tabelas()) {
    // The folder can be set only on a closed table, and closing one that is already closed does
    // nothing, so this order works whatever state the table is in.
    table->Close();
    table->SetDatabaseName(dir.Text());
    ASSERT_NO_THROW(table->Open()) << table->Name();
  }
  EXPECT_EQ(o.OrigClientes.RecordCount(), 1);
  EXPECT_EQ(o.OrigProdutos.RecordCount(), 2);
  EXPECT_EQ(o.OrigFornecedores.RecordCount(), 0);
  EXPECT_TRUE(o.OrigFornecedores.Eof());
  EXPECT_EQ(o.OrigClientesNOMCLIE1.AsString(), "JOSÉ DA CONCEIÇÃO");
  // A column that the row leaves out is stored blank and reads as empty text; for the same reason
  // CUSMAT03 below reads as zero and not as an error.
  EXPECT_EQ(o.OrigClientesFANCLIE1.AsString(), "");
  EXPECT_EQ(o.OrigProdutosGRUMAT03.AsInteger(), 12);
  // Currency counts ten-thousandths, so 12.50 is 125000.
  EXPECT_EQ(o.OrigProdutosVENMAT03.AsCurrency(), Currency::FromScaled(125000));
  EXPECT_EQ(o.OrigProdutosCUSMAT03.AsCurrency(), Currency{});
  EXPECT_EQ(o.OrigSubSecaoDESGRU21.AsString(), "GENÉRICOS");
}

// ---------------------------------------------------------------------------------------
// Binding the declared fields

struct BindCase {
  const char* what;
  // A function and not a pointer, because each case builds its own OrigTabelas and the table
  // exists only from then on.
  std::function<TTable&(OrigTabelas&)> table;
  t::DbfLayout layout;
  std::string message;  // empty: the table opens
};

// Writes the layout under the table's own file name with a single blank record, which is why the
// cases that open count 1 record.
void WriteLayoutOf(const TempFolder& dir, const TTable& table, const t::DbfLayout& layout) {
  t::WriteTable(dir.Path(), table.TableName(), layout, {t::DbfRow{}});
}

// Most cases start from the right layout and change one field, then expect either the exact
// message or an open table. Names bind without regard to letter case, position or extra columns,
// and types by class: a declared Float takes N with decimals, F, Y, O and an N as wide as 12
// without decimals, but not N(6,0), which counts as Integer.
TEST(TTableOpen, BindsDeclaredFieldsByNameAndTypeClass) {
  auto clientes = [](OrigTabelas& o) -> TTable& { return o.OrigClientes; };
  auto produtos = [](OrigTabelas& o) -> TTable& { return o.OrigProdutos; };
  auto subSecao = [](OrigTabelas& o) -> TTable& { return o.OrigSubSecao; };
  auto convenios = [](OrigTabelas& o) -> TTable& { return o.OrigConvenios; };
  t::DbfLayout lowerCase = t::OrigSubSecaoLayout();
  for (auto& f : lowerCase) {
    // The cast to unsigned char is required: tolower is undefined for a negative char other than
    // EOF.
    for (char& c : f.name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  const std::vector<BindCase> cases = {
      {"missing field no stage reads", clientes, t::WithoutField(t::OrigClientesLayout(), "DOCCLIE1"),
       "OrigClientes: Field 'DOCCLIE1' not found"},
      {"code stored as a number with decimals", produtos,
       t::WithField(t::OrigProdutosLayout(), {"GRUMAT03", 'N', 5, 2}),
       "OrigProdutos: Type mismatch for field 'GRUMAT03', expecting: String actual: Float"},
      {"small integer stored as text", clientes, t::WithField(t::OrigClientesLayout(), {"NFICLIE1", 'C', 4, 0}),
       "OrigClientes: Type mismatch for field 'NFICLIE1', expecting: SmallInt actual: String"},
      {"logical stored as a date", clientes, t::WithField(t::OrigClientesLayout(), {"SPCCLIE1", 'D', 8, 0}),
       "OrigClientes: Type mismatch for field 'SPCCLIE1', expecting: Boolean actual: Date"},
      {"float stored as memo", subSecao, t::WithField(t::OrigSubSecaoLayout(), {"DESMAX21", 'M', 10, 0}),
       "OrigSubSecao: Type mismatch for field 'DESMAX21', expecting: Float actual: Memo"},
      {"float stored as a whole number", subSecao, t::WithField(t::OrigSubSecaoLayout(), {"DESMAX21", 'N', 6, 0}),
       "OrigSubSecao: Type mismatch for field 'DESMAX21', expecting: Float actual: Integer"},
      {"text stored as logical", convenios, t::WithField(t::OrigConveniosLayout(), {"NOMCON23", 'L', 1, 0}),
       "OrigConvenios: Type mismatch for field 'NOMCON23', expecting: String actual: Boolean"},
      {"first failure in declared order wins", subSecao,
       t::WithoutField(t::WithField(t::OrigSubSecaoLayout(), {"CODGRU21", 'N', 3, 1}), "PERCOM21"),
       "OrigSubSecao: Type mismatch for field 'CODGRU21', expecting: String actual: Float"},
      // These bind.
      {"names in another letter case", subSecao, lowerCase, ""},
      {"string widths are not compared", subSecao,
       t::WithField(t::WithField(t::OrigSubSecaoLayout(), {"CODGRU21", 'C', 1, 0}), {"DESGRU21", 'C', 200, 0}), ""},
      {"float as F", subSecao, t::WithField(t::OrigSubSecaoLayout(), {"DESMAX21", 'F', 10, 3}), ""},
      {"float as wide N without decimals", subSecao, t::WithField(t::OrigSubSecaoLayout(), {"DESMAX21", 'N', 12, 0}),
       ""},
      {"float as currency", subSecao, t::WithField(t::OrigSubSecaoLayout(), {"DESMAX21", 'Y', 8, 0}), ""},
      {"float as double", subSecao, t::WithField(t::OrigSubSecaoLayout(), {"DESMAX21", 'O', 8, 0}), ""},
      {"small integer as N(9,0)", clientes, t::WithField(t::OrigClientesLayout(), {"NFICLIE1", 'N', 9, 0}), ""},
      {"small integer as binary integer", clientes, t::WithField(t::OrigClientesLayout(), {"NFICLIE1", 'I', 4, 0}), ""},
      {"small integer as autoincrement", clientes, t::WithField(t::OrigClientesLayout(), {"NFICLIE1", '+', 4, 0}), ""},
      {"extra fields are not seen", subSecao, t::WithField(t::OrigSubSecaoLayout(), {"EXTRA", 'M', 10, 0}), ""},
      {"fields in another order", subSecao,
       t::DbfLayout{
           {"PERCOM21", 'N', 15, 2}, {"DESMAX21", 'N', 15, 2}, {"DESGRU21", 'C', 40, 0}, {"CODGRU21", 'C', 3, 0}},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder and new tables for each case, so that no file or binding of the case before can
    // influence the result.
    TempFolder dir;
    OrigTabelas o;
    TTable& table = c.table(o);
    WriteLayoutOf(dir, table, c.layout);
    table.SetDatabaseName(dir.Text());
    if (c.message.empty()) {
      EXPECT_NO_THROW(table.Open());
      EXPECT_TRUE(table.Active());
      EXPECT_EQ(table.RecordCount(), 1);
    } else {
      EXPECT_EQ(ErrorOf([&] { table.Open(); }), c.message);
      EXPECT_FALSE(table.Active());
      // After a failed open the count throws. An answer of 0 could be mistaken for an empty table.
      EXPECT_THROW(table.RecordCount(), SourceError);
    }
  }
}

TEST(TTableOpen, AFailedOpenLeavesTheTableClosedAndReadyToOpenAgain) {
  TempFolder dir;
  OrigTabelas o;
  t::WriteTable(dir.Path(), "GRUPO21I.DBF", t::WithoutField(t::OrigSubSecaoLayout(), "DESGRU21"), {t::DbfRow{}});
  o.OrigSubSecao.SetDatabaseName(dir.Text());
  EXPECT_THROW(o.OrigSubSecao.Open(), SourceError);
  // The file does have CODGRU21 with the right type; the read fails because the table as a whole
  // did not open.
  EXPECT_THROW(o.OrigSubSecaoCODGRU21.AsString(), SourceError);

  // The same file name now holds the full layout. Open has to read the header afresh, since the
  // columns seen in the failed attempt would lack DESGRU21 again.
  t::WriteTable(dir.Path(), "GRUPO21I.DBF", t::OrigSubSecaoLayout(), {{{"CODGRU21", "7"}}});
  o.OrigSubSecao.Open();
  EXPECT_EQ(o.OrigSubSecaoCODGRU21.AsInteger(), 7);
}

// ---------------------------------------------------------------------------------------
// Folder and file lookup

TEST(TTableOpen, FindsTheFileWhateverTheLetterCaseOfItsName) {
  // The table asks for GRUPO21I.DBF each time; only the name on disk changes. That name is also
  // stored in the record, so the read shows that this file was opened.
  for (const char* stored : {"GRUPO21I.DBF", "grupo21i.dbf", "Grupo21i.Dbf"}) {
    SCOPED_TRACE(stored);
    TempFolder dir;
    t::WriteTable(dir.Path(), stored, t::OrigSubSecaoLayout(), {{{"DESGRU21", stored}}});
    OrigTabelas o;
    o.OrigSubSecao.SetDatabaseName(dir.Text());
    o.OrigSubSecao.Open();
    EXPECT_EQ(o.OrigSubSecaoDESGRU21.AsString(), stored);
  }
}

TEST(TTableOpen, TheFileOfTheExactNameWinsOverOtherLetterCases) {
  TempFolder dir;
  // The exact name has to be written second. Where the file system ignores letter case both writes
  // reach one file, and the later text, \"exact\", is the one left to read.
  t::WriteTable(dir.Path(), "grupo21i.dbf", t::OrigSubSecaoLayout(), {{{"DESGRU21", "lower"}}});
  t::WriteTable(dir.Path(), "GRUPO21I.DBF", t::OrigSubSecaoLayout(), {{{"DESGRU21", "exact"}}});
  OrigTabelas o;
  o.OrigSubSecao.SetDatabaseName(dir.Text());
  o.OrigSubSecao.Open();
  EXPECT_EQ(o.OrigSubSecaoDESGRU21.AsString(), "exact");
}

TEST(TTableOpen, JoinsTheFolderAndFileWithOneSeparator) {
  TempFolder dir;
  t::WriteTable(dir.Path(), "GRUPO21I.DBF", t::OrigSubSecaoLayout(), {{{"DESGRU21", "plain"}}});
#ifdef _WIN32
  // Both slashes separate here, and a folder text may end in either.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {dir.Text(), "plain"},
      {dir.Text() + "\\", "plain"},
      {dir.Text() + "/", "plain"},
  };
#else
  // On this system '\' is an ordinary character of a name: a folder text that ends in one
  // must be used as it is, without another separator after it.
  t::WriteTable(dir.Path(), "x\\GRUPO21I.DBF", t::OrigSubSecaoLayout(), {{{"DESGRU21", "backslash"}}});
  const std::vector<std::pair<std::string, std::string>> cases = {
      {dir.Text(), "plain"},
      {dir.Text() + "/", "plain"},
      {dir.Text() + "/x\\", "backslash"},
  };
#endif
  for (const auto& [folder, expected] : cases) {
    SCOPED_TRACE(folder);
    OrigTabelas o;
    o.OrigSubSecao.SetDatabaseName(folder);
    o.OrigSubSecao.Open();
    EXPECT_EQ(o.OrigSubSecaoDESGRU21.AsString(), expected);
  }
}

// The folder as a store types it: accents and blanks in its name ("C:\Orbisoft\Importações\...
// \DADOS" on Windows, in the system's own separators), and the five tables under whatever
// letter case the copy left their names in. Under Wine the same folder is also reached on the
// host's side, through drive Z:.
TEST(TTableOpen, OpensTheTablesInAFolderWithAccentsAndBlanks) {
  TempFolder temp;
  std::vector<std::filesystem::path> bases = {temp.Path()};
#ifdef _WIN32
  // The second base is used only when the environment names a host folder; in other runs the
  // temporary folder is the only one tried.
  if (const char* host = std::getenv("TARVO_TEST_WINE_HOST_FOLDER")) {
    std::string drivePath = std::string("Z:") + host;
    // A host path such as /tmp/a becomes Z:\\tmp\\a, the form in which it would be typed on
    // Windows.
    std::replace(drivePath.begin(), drivePath.end(), '/', '\\');
    // The random number keeps runs that share the host folder out of each other's files.
    bases.push_back(PathOfUtf8(drivePath) / ("tarvo-" + std::to_string(std::random_device{}())));
  }
#endif
  for (const std::filesystem::path& base : bases) {
    const std::filesystem::path folder = base / PathOfUtf8("Importações Tarvo") / "DADOS";
    // The text is given the system's own separators before it is used, because the same text is
    // both the folder setting and part of the message expected further down.
    const std::string text = Utf8Of(folder.lexically_normal().make_preferred());
    SCOPED_TRACE(text);
    std::filesystem::create_directories(folder);
    t::WriteTable(folder, "clien01i.dbf", t::OrigClientesLayout(), {{{"NOMCLIE1", "JOSÉ"}}});
    t::WriteTable(folder, "Mater03i.Dbf", t::OrigProdutosLayout(), {{{"CODMAT03", "789"}}});
    t::WriteTable(folder, "GRUPO21I.dbf", t::OrigSubSecaoLayout(), {{{"DESGRU21", "GENÉRICOS"}}});
    // An empty list of rows makes a table with no record, unlike the one blank record that
    // WriteLayoutOf writes.
    t::WriteTable(folder, "FORNE02I.DBF", t::OrigFornecedoresLayout(), {});
    t::WriteTable(folder, "conve23I.DBF", t::OrigConveniosLayout(), {});
#ifdef _WIN32
    ASSERT_GE(text.size(), 3u);
    EXPECT_EQ(text.substr(1, 2), ":\\");  // a drive letter and backslashes
#endif
    OrigTabelas o;
    for (TTable* table : o.Tabelas()) {
      table->SetDatabaseName(text);
      ASSERT_NO_THROW(table->Open()) << table->Name();
    }
    EXPECT_EQ(o.OrigClientesNOMCLIE1.AsString(), "JOSÉ");
    EXPECT_EQ(o.OrigProdutosCODMAT03.AsString(), "789");
    EXPECT_EQ(o.OrigSubSecaoDESGRU21.AsString(), "GENÉRICOS");
    EXPECT_TRUE(o.OrigConvenios.Eof());
    // Closing comes first for two reasons: the folder of an open table cannot be changed, and
    // Windows may refuse to delete a file that is still open.
    for (TTable* table : o.Tabelas()) table->Close();

    // A folder that is not there names itself, accents and all, in the message.
    const std::string missing = text + "2";
    o.OrigClientes.SetDatabaseName(missing);
    EXPECT_EQ(ErrorOf([&] { o.OrigClientes.Open(); }), "OrigClientes: A pasta '" + missing + "' não existe");
  }
  // The host folder is made by this test and not by TempFolder, so it is removed here. It is in
  // the list only when the environment named one, hence the size check.
  if (bases.size() > 1) std::filesystem::remove_all(bases[1]);
}

TEST(TTableOpen, AMissingFolderOrFileOrADamagedFileIsAClearError) {
  TempFolder dir;
  std::filesystem::create_directory(dir / "vazia");
  std::filesystem::create_directory(dir / "ruim");
  // These 11 bytes are fewer than the 32 of the fixed part of a dBase header, so the message is
  // that the file is too short.
  t::WriteBytes(dir / "ruim" / "GRUPO21I.DBF", {'n', 'o', 't', ' ', 'a', ' ', 't', 'a', 'b', 'l', 'e'});
  std::filesystem::create_directory(dir / "pasta");
  std::filesystem::create_directory(dir / "pasta" / "GRUPO21I.DBF");  // a folder where the file should be
  const std::string missing = (dir / "nao-existe").string();
  // Each folder comes with the pieces its message must contain. The damaged file needs two,
  // because its message holds the full path between them, and that path changes from run to run.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {missing, {"OrigSubSecao: A pasta '" + missing + "' não existe"}},
      {(dir / "vazia").string(),
       {"OrigSubSecao: O arquivo 'GRUPO21I.DBF' não está na pasta '" + (dir / "vazia").string() + "'"}},
      {(dir / "ruim").string(),
       {"OrigSubSecao: '", "GRUPO21I.DBF' não é uma tabela dBase legível: o arquivo é curto demais"}},
      {(dir / "pasta").string(), {"OrigSubSecao: O arquivo 'GRUPO21I.DBF' não está na pasta"}},
      {"", {"OrigSubSecao: Nenhuma pasta de origem foi indicada"}},
  };
  for (const auto& [folder, fragments] : cases) {
    SCOPED_TRACE(folder);
    OrigTabelas o;
    o.OrigSubSecao.SetDatabaseName(folder);
    std::string message = ErrorOf([&] { o.OrigSubSecao.Open(); });
    for (const auto& fragment : fragments) EXPECT_THAT(message, HasSubstr(fragment));
    EXPECT_FALSE(o.OrigSubSecao.Active());
  }
}

// ---------------------------------------------------------------------------------------
// Walking the records

// A one-field table of its own, so each test writes just what it shows.
struct SmallTable {
  // The field is attached to the table under the name in the layout. The declared type is given
  // apart from the stored one, since a test may store N, Y or O and read it as ftFloat.
  explicit SmallTable(const t::DbfFieldSpec& spec, TFieldType declared = TFieldType::ftString)
      : field(table, spec.name, declared, spec.length), layout{spec} {}

  // Replaces the file and opens it, leaving the table on the first live record. It can be called
  // repeatedly on one SmallTable, because it closes first: SetDatabaseName throws on an open
  // table.
  void Write(const std::vector<t::DbfRecord>& records, const t::DbfOptions& options = {}) {
    table.Close();
    t::WriteDbf(dir / "TESTE.DBF", layout, records, options);
    table.SetDatabaseName(dir.Text());
    table.Open();
  }

  // The order of the members matters. They are built from top to bottom and field's constructor
  // takes table, so table stands before it; they are destroyed in reverse, so table is gone before
  // the folder that holds its file.
  TempFolder dir;
  // The folder stays empty until Write sets it, so the table starts closed, a state that some
  // tests read from on purpose.
  TTable table{"OrigTeste", "TESTE.DBF", ""};
  TField field;
  t::DbfLayout layout;
};

// Starts with First, so the result does not depend on where the table stood, and leaves the table
// at its end. The field must belong to this table.
std::vector<std::string> Walk(TTable& table, const TField& field) {
  std::vector<std::string> seen;
  table.First();
  while (!table.Eof()) {
    seen.push_back(field.AsString());
    table.Next();
  }
  return seen;
}

TEST(TTableWalk, VisitsLiveRecordsInFileOrderAndCountsOnlyThose) {
  struct Case {
    // The bool beside a record's values marks it as deleted. With A, C and E deleted out of A to
    // E, the walk gives B and D and the count is 2, not 5.
    std::vector<t::DbfRecord> records;
    std::vector<std::string> visited;
  };
  const std::vector<Case> cases = {
      {{}, {}},
      {{{{"A"}, false}}, {"A"}},
      {{{{"A"}, true}, {{"B"}, false}, {{"C"}, true}, {{"D"}, false}, {{"E"}, true}}, {"B", "D"}},
      {{{{"A"}, true}, {{"B"}, true}}, {}},
      {{{{"C"}, false}, {{"A"}, false}, {{"B"}, false}}, {"C", "A", "B"}},
  };
  for (const auto& c : cases) {
    SmallTable s({"NOME", 'C', 5, 0});
    s.Write(c.records);
    EXPECT_EQ(s.table.RecordCount(), static_cast<std::int32_t>(c.visited.size()));
    EXPECT_EQ(s.table.Eof(), c.visited.empty());  // Open stands on the first record
    EXPECT_EQ(Walk(s.table, s.field), c.visited);
    EXPECT_EQ(Walk(s.table, s.field), c.visited);  // First starts over
  }
}

TEST(TTableWalk, AtTheEndThePositionStaysOnTheLastRecordAndReadsFail) {
  SmallTable s({"NOME", 'C', 5, 0});
  s.Write({{{"A"}, false}, {{"B"}, false}, {{"C"}, true}});
  // From A to B, the last live record. The Next after it passes over the deleted C, finds nothing
  // more and sets Eof, while RecNo stays at 2.
  s.table.Next();
  EXPECT_EQ(s.table.RecNo(), 2);
  s.table.Next();
  EXPECT_TRUE(s.table.Eof());
  EXPECT_EQ(s.table.RecNo(), 2);
  // One more Next at the end is allowed and changes nothing, while on a closed table it throws.
  s.table.Next();
  EXPECT_TRUE(s.table.Eof());
  EXPECT_THAT(ErrorOf([&] { (void)s.field.AsString(); }), HasSubstr("OrigTeste: o campo 'NOME' não pode ser lido"));
}

// Another program cuts the file short while it is walked (a copy written over it): the walk
// ends with an error naming the table and the file, after every record still there was read.
TEST(TTableWalk, AFileCutWhileItIsWalkedIsASourceErrorNamingTheTable) {
  constexpr int kRecords = 8000;  // 2 MB: more than the reader reads at a time
  // A record takes 251 bytes with its deletion mark, so the cut takes the file from about 2 MB to
  // about 1.25 MB. It happens at record 100, long before the walk gets to record 5001, so the
  // reader meets it while fetching more data.
  constexpr int kKept = 5000;
  SmallTable s({"NOME", 'C', 250, 0});
  std::vector<t::DbfRecord> records;
  for (int i = 0; i < kRecords; ++i) records.push_back({{std::to_string(i)}, false});
  s.Write(records);
  const std::filesystem::path file = s.dir / "TESTE.DBF";
  unsigned char header[12] = {};
  std::ifstream(file, std::ios::binary).read(reinterpret_cast<char*>(header), sizeof header);
  // The header stores its own length in bytes 8 and 9 and the record length in bytes 10 and 11,
  // low byte first. Taking both from the file puts the cut exactly between two records, whatever
  // the writer chose.
  const std::uintmax_t headerLength = header[8] | (header[9] << 8);
  const std::uintmax_t recordLength = header[10] | (header[11] << 8);

  int read = 0;
  // The error leaves the loop through Next and ErrorOf turns it into text, so the count in read
  // survives and can be checked afterwards.
  const std::string message = ErrorOf([&] {
    for (s.table.First(); !s.table.Eof(); s.table.Next()) {
      // Record n holds the text of n - 1, so the count before it is raised is the expected value.
      // A record skipped or given twice would show at once.
      EXPECT_EQ(s.field.AsString(), std::to_string(read));
      if (++read == 100) std::filesystem::resize_file(file, headerLength + recordLength * kKept);
    }
  });
  // The record named is the first one gone, 5001, and the total is still the 8000 that the header
  // counted at opening.
  EXPECT_EQ(message, "OrigTeste: '" + file.string() + "' foi cortado enquanto era lido: já não tem o registro " +
                         std::to_string(kKept + 1) + " de " + std::to_string(kRecords));
  // All 5000 records left must have been given out, including those in a last block that came back
  // shorter than asked for.
  EXPECT_EQ(read, kKept);
  s.table.Close();
  // The cut changed only the length of the file; its header still says 8000. Open compares the two
  // and refuses the table.
  EXPECT_THAT(ErrorOf([&] { s.table.Open(); }), HasSubstr("o cabeçalho conta 8000 registros, mas o arquivo tem 5000"))
      << "opened again, the cut file is a damaged table";
}

TEST(TTableWalk, OpeningAnOpenTableKeepsItsPosition) {
  SmallTable s({"NOME", 'C', 5, 0});
  s.Write({{{"A"}, false}, {{"B"}, false}});
  s.table.Next();
  // Open on an open table does nothing. Had it started over, the read below would give A.
  s.table.Open();
  EXPECT_EQ(s.field.AsString(), "B");
}

TEST(TTableWalk, TheFolderChangesOnlyWhileClosed) {
  SmallTable s({"NOME", 'C', 5, 0});
  s.Write({{{"A"}, false}});
  EXPECT_THROW(s.table.SetDatabaseName("/elsewhere"), SourceError);
  // The refused change must leave the old folder in place and not half replace it.
  EXPECT_EQ(s.table.DatabaseName(), s.dir.Text());
  s.table.Close();
  s.table.Close();  // closing a closed table does nothing
  EXPECT_NO_THROW(s.table.SetDatabaseName("/elsewhere"));
}

TEST(TTableWalk, EveryReadOnAClosedOrFinishedTableIsASourceError) {
  SmallTable s({"VALOR", 'N', 8, 2}, TFieldType::ftFloat);
  // The same four reads run twice, first on the closed table and then on an open one without
  // records, and the two states must give different messages. IsNull is among them: without a
  // record it throws and does not answer true.
  const std::vector<std::pair<const char*, std::function<void()>>> reads = {
      {"AsString", [&] { (void)s.field.AsString(); }},
      {"AsInteger", [&] { (void)s.field.AsInteger(); }},
      {"AsCurrency", [&] { (void)s.field.AsCurrency(); }},
      {"IsNull", [&] { (void)s.field.IsNull(); }},
  };
  for (const auto& [name, read] : reads) EXPECT_THAT(ErrorOf(read), HasSubstr("a tabela não está aberta")) << name;
  EXPECT_THROW(s.table.First(), SourceError);
  EXPECT_THROW(s.table.Next(), SourceError);
  // Eof is the exception on a closed table: it answers true, so a loop that only tests Eof does
  // not begin.
  EXPECT_TRUE(s.table.Eof());

  s.Write({});  // open, no record
  for (const auto& [name, read] : reads) EXPECT_THAT(ErrorOf(read), HasSubstr("não há registro atual")) << name;
}

// ---------------------------------------------------------------------------------------
// AsString

TEST(TFieldAsString, GivesTheStoredTextWithoutPaddingUpToTheFirstNul) {
  struct Case {
    std::string stored;  // raw bytes, padded with blanks by the writer
    std::string text;
    // Null means that the field is blank over its full width. A field that begins with a NUL reads
    // as empty text too, but is not null.
    bool isNull;
  };
  // The padding is taken off before the text is cut at the NUL. \"AB \\0\" is stored with six more
  // blanks; these go, the NUL stops the trimming, and the cut then leaves \"AB \" with its blank.
  // The other order would give \"AB\".
  const std::vector<Case> cases = {
      {"ABC", "ABC", false},
      {" UN", " UN", false},  // leading blanks are part of the value
      {" 7", " 7", false},
      {"", "", true},
      {"   ", "", true},
      {"ABCDEFGHIJ", "ABCDEFGHIJ", false},  // full width
      {std::string("AB\0CD", 5), "AB", false},
      {std::string("\0XYZ", 4), "", false},
      {std::string("AB \0", 4), "AB ", false},  // padding goes, blanks before the NUL stay
      {"A\x80\xC7O", "AÇÃO", false},            // DOS 850
      {"\x87\x82\xA0\xA2", "çéáó", false},
  };
  SmallTable s({"NOME", 'C', 10, 0});
  std::vector<t::DbfRecord> records;
  for (const auto& c : cases) records.push_back({{c.stored}, false});
  s.Write(records);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Asserted because a read past the last record throws, which would hide the plain cause: fewer
    // records than cases.
    ASSERT_FALSE(s.table.Eof());
    EXPECT_EQ(s.field.AsString(), c.text);
    EXPECT_EQ(s.field.IsNull(), c.isNull);
    s.table.Next();
  }
}

// A text wider than two words with a NUL, or a byte above 0x7F, at every position.
TEST(TFieldAsString, EndsAtTheNulAndConvertsWhereverTheyStand) {
  // Two words of eight bytes and one byte over, so the moving byte falls on each place of both
  // words and on the remainder.
  constexpr std::size_t kWidth = 17;
  const std::string letters = "ABCDEFGHIJKLMNOPQ";
  std::vector<std::pair<std::string, std::string>> cases = {{letters, letters}};  // stored, read
  for (std::size_t p = 0; p < kWidth; ++p) {
    std::string nul = letters;
    nul[p] = '\0';
    // At p = 0 the expected text is empty, at p = 16 only the last letter is missing.
    cases.push_back({nul, letters.substr(0, p)});
    std::string foreign = letters;
    foreign[p] = '\x80';  // DOS 850
    // The one stored byte becomes the two bytes of Ç in UTF-8, so the text read is 18 bytes long
    // and the letters after it must move up by one.
    cases.push_back({foreign, letters.substr(0, p) + "Ç" + letters.substr(p + 1)});
  }
  SmallTable s({"NOME", 'C', kWidth, 0});
  std::vector<t::DbfRecord> records;
  for (const auto& c : cases) records.push_back({{c.first}, false});
  s.Write(records);
  for (const auto& [stored, text] : cases) {
    SCOPED_TRACE(testing::PrintToString(stored));
    EXPECT_EQ(s.field.AsString(), text);
    s.table.Next();
  }
}

TEST(TFieldAsString, ConvertsFromTheCodePageTheLanguageDriverNames) {
  struct Case {
    std::uint8_t driver;
    std::string stored;
    std::string text;
  };
  // The same bytes mean different letters from page to page: 0x80 is Ç in DOS 850, А in DOS 866
  // and € in Windows 1252. A byte that names no known page falls back to 850 and does not fail.
  const std::vector<Case> cases = {
      {0x02, "A\x80\xC7O", "AÇÃO"},   // DOS 850
      {0x00, "A\x80\xC7O", "AÇÃO"},   // none named: DOS 850
      {0x7F, "A\x80\xC7O", "AÇÃO"},   // unknown: DOS 850
      {0x01, "\x80\x87\x9B", "Çç¢"},  // DOS 437
      {0x24, "\x84\x94", "ãõ"},       // DOS 860
      {0x64, "\xA5\xE7", "ąš"},       // DOS 852
      {0x08, "\x9B\x9D", "øØ"},       // DOS 865
      {0x26, "\x80\xAF", "Ап"},       // DOS 866
      {0x03, "\xC7\xC3\x80", "ÇÃ€"},  // Windows 1252
      {0x03, "\x81", "\u0081"},       // a byte 1252 leaves undefined is kept
      {0xC8, "\x8A\xB9", "Šą"},       // Windows 1250
      {0xC9, "\xC0\xFF", "Ая"},       // Windows 1251
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SmallTable s({"NOME", 'C', 6, 0});
    t::DbfOptions options;
    // The driver byte goes into the file's header. No code page is set on the table here, so that
    // byte alone decides the conversion.
    options.languageDriver = c.driver;
    s.Write({{{c.stored}, false}}, options);
    EXPECT_EQ(s.field.AsString(), c.text);
  }
}

// A store's tables often say nothing of their code page, or say it wrong: the setting names
// it for every table, whatever the byte says.
TEST(TFieldAsString, TheCodePageSettingOverridesTheLanguageDriver) {
  struct Case {
    std::uint8_t driver;
    // Empty stands for no setting, which leaves the choice to the driver byte.
    std::string setting;
    std::string stored;
    std::string text;
  };
  // Byte 0xE3 is ã in 1252 but Ò in 850, which is how São turns into SÒo. The literal of Três
  // Corações is split before \"es\" because a hex escape takes in each hex digit after it, and the
  // e would become part of \\xB5.
  const std::vector<Case> cases = {
      {0x00, "", "S\xE3o Br\xE1s do Sua\xE7u\xED", "SÒo Brßs do SuaþuÝ"},  // 1252 read as 850
      {0x00, "CP1252", "S\xE3o Br\xE1s do Sua\xE7u\xED", "São Brás do Suaçuí"},
      {0x00, "1252", "S\xE3o Br\xE1s", "São Brás"},
      {0x02, "windows-1252", "S\xE3o Br\xE1s", "São Brás"},  // the setting wins over the byte
      {0x00, "", "ACEGU\xC3\x81", "ACEGU├ü"},                // UTF-8 read as 850
      {0x00, "UTF-8", "ACEGU\xC3\x81", "ACEGUÁ"},
      {0x03, "utf8",
       "Tr\xC3\xAAs Cora\xC3\xA7\xC3\xB5"
       "es",
       "Três Corações"},
      {0x00, "UTF-8", "A\xC3", "A\uFFFD"},  // a cut sequence
      {0x03, "cp850", "A\x80\xC7O", "AÇÃO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting + " " + c.text);
    SmallTable s({"NOME", 'C', 30, 0});
    // The empty setting is passed as \"\" and does not go through CodePageNamed, which gives
    // nullptr for an empty name. It is set before Write, which opens the table.
    s.table.SetCodePage(c.setting.empty() ? "" : CodePageNamed(c.setting));
    t::DbfOptions options;
    options.languageDriver = c.driver;
    s.Write({{{c.stored}, false}}, options);
    EXPECT_EQ(s.field.AsString(), c.text);
  }
}

// Letter case, a blank and prefixes such as cp, ibm or windows- make no difference, and the digits
// alone are enough. The whole name has to fit, though: 1253x and a bare CP give nullptr.
TEST(CodePageNamed, TakesTheNamesATechnicianTypes) {
  const std::vector<std::pair<std::string, const char*>> cases = {
      {"CP1252", "CP1252"},       {"cp1252", "CP1252"}, {"1252", "CP1252"},   {"windows-1252", "CP1252"},
      {"Windows 1252", "CP1252"}, {"850", "CP850"},     {"ibm850", "CP850"},  {"CP 437", "CP437"},
      {"utf8", "UTF-8"},          {"UTF-8", "UTF-8"},   {"mac", "MACINTOSH"}, {"latin9", nullptr},
      {"1253x", nullptr},         {"", nullptr},        {"CP", nullptr},
  };
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name);
    const char* got = CodePageNamed(name);
    // A name that is not known must give a null pointer and not an empty text, so it is checked
    // apart from the string comparison.
    if (expected == nullptr) EXPECT_EQ(got, nullptr);
    else EXPECT_STREQ(got, expected);
  }
  EXPECT_THAT(KnownCodePageNames(), HasSubstr("CP850, "));
  EXPECT_THAT(KnownCodePageNames(), HasSubstr("CP1252, "));
}

// Texts read in the wrong code page show characters Portuguese text does not use; texts read
// right show none, whatever their accents.
TEST(TFieldHasOddCharacters, MarksTextsReadInTheWrongCodePage) {
  struct Case {
    std::string setting;
    std::string stored;
    bool odd;
  };
  // Odd is judged by the character after conversion, not by the byte. In 850 the bytes 0xA7, 0xA6
  // and 0xF8 become º, ª and °, which Portuguese addresses use, so they do not count; malformed
  // UTF-8 and a byte that 1252 leaves undefined do.
  const std::vector<Case> cases = {
      {"", "S\xE3o Br\xE1s do Sua\xE7u\xED", true},  // 1252 read as 850: Ò ß þ Ý
      {"CP1252", "S\xE3o Br\xE1s do Sua\xE7u\xED", false},
      {"", "ACEGU\xC3\x81", true},  // UTF-8 read as 850: box drawing
      {"UTF-8", "ACEGU\xC3\x81", false},
      {"", "Jos\x82 da Concei\x87\xC6o Ara\xA3jo", false},  // clean 850
      {"", "Rua 7, n\xA7 12 - 1\xA6 andar \xF8", false},    // º ª ° in 850
      {"", "ABC 123", false},
      {"",
       "Lingui\x87"
       "a \x81",
       false},                          // ü
      {"", "\xB0\xB1\xB2 \xDB", true},  // shades and a block
      {"UTF-8", "\xC3", true},          // malformed
      {"CP1252", "A\x81", true},        // undefined in 1252
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting + " " + c.stored);
    SmallTable s({"NOME", 'C', 40, 0});
    s.table.SetCodePage(c.setting.empty() ? "" : CodePageNamed(c.setting));
    s.Write({{{c.stored}, false}});
    EXPECT_EQ(s.field.HasOddCharacters(), c.odd) << s.field.AsString();
    // The one look at the whole record never hides an odd text.
    if (c.odd) {
      // The promise goes one way. True means that no field needs its own look, so it must not come
      // with an odd text; false only means that the fields have to be looked at one by one, so
      // nothing is asserted for the clean cases.
      EXPECT_FALSE(s.table.RecordHasNoOddText());
    }
  }
}

// The look at a whole record skips the bytes below 0x80 a word at a time: an odd character is
// found wherever it stands, and a record of clean texts, accents or not, needs no other look.
TEST(TTableRecordHasNoOddText, FindsAnOddCharacterAtAnyPlaceAndPassesCleanRecords) {
  SmallTable s({"NOME", 'C', 40, 0});
  // The field begins one byte into the record, after the deletion mark, so the shade moves through
  // record bytes 1 to 40 and takes each place within a word several times.
  for (std::size_t at = 0; at < 40; ++at) {
    SCOPED_TRACE(at);
    std::string stored(40, 'A');
    stored[at] = '\xB0';  // a shade in CP850
    s.Write({{{stored}, false}});
    EXPECT_TRUE(s.field.HasOddCharacters());
    EXPECT_FALSE(s.table.RecordHasNoOddText());
  }
  // Accents lie above 0x7F as the shades do, so this record cannot pass by having plain bytes
  // alone; its characters have to be recognised as ordinary ones.
  s.Write({{{"Jos\x82 da Concei\x87\xC6o Ara\xA3jo"}, false}});
  EXPECT_TRUE(s.table.RecordHasNoOddText());
  s.Write({{{"ABC 123"}, false}});
  EXPECT_TRUE(s.table.RecordHasNoOddText());
  s.table.Close();
  // On a closed table the answer is false, with no exception: nothing was looked at, so nothing is
  // promised.
  EXPECT_FALSE(s.table.RecordHasNoOddText());
}

// ---------------------------------------------------------------------------------------
// AsInteger

TEST(TFieldAsInteger, ConvertsTheTextOrFailsWithTheConversionMessage) {
  struct Case {
    std::string stored;
    std::int32_t value;
    std::string error;  // non-empty: the ConvertError message
  };
  // The text is read as by AsString and then converted: \"12\\0 9\" ends at the NUL and gives 12,
  // and the message quotes 1Ç, not the raw byte. Blanks in front, leading zeros, a sign and $ for
  // hexadecimal are accepted. 2147483648 is one more than the type can hold and fails; it does not
  // wrap.
  const std::vector<Case> cases = {
      {"42", 42, ""},
      {"  42", 42, ""},
      {"0042", 42, ""},
      {"-7", -7, ""},
      {"$1F", 31, ""},
      {"4 2", 0, "'4 2' is not a valid integer value"},
      {"", 0, "'' is not a valid integer value"},
      {"-", 0, "'-' is not a valid integer value"},
      {"2147483648", 0, "'2147483648' is not a valid integer value"},
      {std::string("12\0 9", 5), 12, ""},
      {"1\x80", 0, "'1Ç' is not a valid integer value"},
      // Around the plain form that is read without the general parser.
      {"123456789", 123456789, ""},
      {"1234567890", 1234567890, ""},
      {"2147483647", 2147483647, ""},
      {"-214748364", -214748364, ""},
      {" -12", -12, ""},
      {"-0", 0, ""},
      {"+7", 7, ""},
      {"- 5", 0, "'- 5' is not a valid integer value"},
      {"12-", 0, "'12-' is not a valid integer value"},
      {"--1", 0, "'--1' is not a valid integer value"},
      {std::string("-12\0", 4), -12, ""},
      {std::string("\0", 1), 0, "'' is not a valid integer value"},
  };
  SmallTable s({"CODIGO", 'C', 10, 0});
  std::vector<t::DbfRecord> records;
  for (const auto& c : cases) records.push_back({{c.stored}, false});
  s.Write(records);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    if (c.error.empty()) {
      EXPECT_EQ(s.field.AsInteger(), c.value);
    } else {
      // ErrorOf cannot be used here: it catches SourceError, while a text field that does not
      // convert throws ConvertError.
      try {
        (void)s.field.AsInteger();
        ADD_FAILURE() << "converted";
      } catch (const ConvertError& e) {
        EXPECT_EQ(std::string(e.what()), c.error);
      }
    }
    // Reached after a failed conversion as well, which leaves the table open and on its record.
    s.table.Next();
  }
}

// ---------------------------------------------------------------------------------------
// AsCurrency

// Writes each stored text into one record of a numeric field and reads them back in order.
void ExpectCurrencyReads(const t::DbfFieldSpec& field, const std::vector<std::pair<std::string, std::int64_t>>& cases) {
  // The field is declared ftFloat whatever its stored type, and the expected numbers are
  // ten-thousandths: 1.5 is 15000.
  SmallTable s(field, TFieldType::ftFloat);
  std::vector<t::DbfRecord> records;
  for (const auto& c : cases) records.push_back({{c.first}, false});
  s.Write(records);
  for (const auto& [stored, scaled] : cases) {
    SCOPED_TRACE(stored);
    EXPECT_EQ(s.field.AsCurrency(), Currency::FromScaled(scaled));
    s.table.Next();
  }
}

TEST(TFieldAsCurrency, ReadsTheStoredNumberRoundedOnceToFourDecimals) {
  // 0.03125 is exactly 312.5 ten-thousandths and goes to the even 312; 0.09375 is 937.5 and goes
  // to 938. Most decimals have no exact double, so what looks like a tie is none: 0.00005 lies a
  // little above one half and gives 1, while 123.45675 lies a little below 1234567.5 and gives
  // 1234567. Rounding in two steps would lose that difference.
  const std::vector<std::pair<std::string, std::int64_t>> cases = {
      {"", 0},
      {"1.5", 15000},
      {"0.03125", 312},  // halves go to the even neighbour
      {"0.09375", 938},
      {"0.00005", 1},  // formed in extended precision before the one rounding
      {"123.45675", 1234567},
      {"-2.5", -25000},
      {"+3", 30000},
      {"1E2", 1000000},
      {std::string("7.25\0\0", 6), 72500},
      {std::string("2 \0", 3), 20000},
      {".5", 5000},
      {"5.", 50000},
      {"-.5", -5000},
      {"-0", 0},
      {"-0.00005", -1},
      {"1.5 ", 15000},
      {"00000001.5", 15000},
  };
  ExpectCurrencyReads({"VALOR", 'N', 12, 5}, cases);
}

// Up to 15 digits a number is read by a shortcut of its own; longer ones take the general
// parser. Both give the same double, to the last bit.
TEST(TFieldAsCurrency, ReadsNumbersOfEveryLengthAlike) {
  // The pairs stand on both sides of the 15 digit limit. 123456789.012345 is 1234567890123.45
  // ten-thousandths and loses the .45, while 999999999.999995 rounds up through all its nines. The
  // last text has 17 digits, though its value is only 1.
  const std::vector<std::pair<std::string, std::int64_t>> cases = {
      {"123456789.012345", 1234567890123},    // 15 digits
      {"1234567890.123456", 12345678901235},  // 16
      {"999999999.999995", 10000000000000},  {"99999999999.99995", 1000000000000000},
      {"12345678.9012345", 123456789012},    {"-12345678.9012345", -123456789012},
      {"0.123456789012345", 1235},           {"0.000000000000001", 0},
      {"00000000000000001", 10000},
  };
  ExpectCurrencyReads({"VALOR", 'N', 20, 5}, cases);
}

// dBase fills a number too wide for its field with asterisks: both reads name the table, the
// field and the record, so the technician can fix the value in the old system.
TEST(TFieldNumbers, AnAsteriskFilledNumberNamesTheFieldAndRecordInBothReads) {
  struct Case {
    TFieldType declared;
    int decimals;  // a field with decimals is a Float, one without an Integer
    std::function<void(const TField&)> read;
  };
  const std::vector<Case> cases = {
      {TFieldType::ftFloat, 2, [](const TField& f) { (void)f.AsCurrency(); }},
      {TFieldType::ftInteger, 0, [](const TField& f) { (void)f.AsInteger(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(FieldTypeName(c.declared));
    SmallTable s({"CODCON23", 'N', 6, c.decimals}, c.declared);
    // The good number comes first so that the bad one is record 2, and the message proves that it
    // names the current record and not just the first.
    s.Write({{{"12"}, false}, {{"******"}, false}});
    s.table.Next();
    // Both reads must throw a SourceError here, or ErrorOf would not catch it. That sets a number
    // field apart from a text field, whose AsInteger throws ConvertError.
    EXPECT_EQ(ErrorOf([&] { c.read(s.field); }),
              "OrigTeste: o campo 'CODCON23' do registro 2 de TESTE.DBF tem '******', que não é um número");
  }
}

TEST(TFieldAsCurrency, ATextThatIsNoNumberNamesTableFieldRecordAndText) {
  // The decimal sign is a point, so 1,50 is refused and not read as 1 or 150. The words nan and
  // inf are refused too, although general parsers of floating-point text commonly accept them.
  const std::vector<std::string> texts = {"********", "1,50", "abc", "nan", "inf",  "-",  "1.5.1",
                                          "1 5",      "- 5",  ".",   "-.",  "1.5-", "--1"};
  SmallTable s({"DESMAX21", 'N', 8, 2}, TFieldType::ftFloat);
  std::vector<t::DbfRecord> records = {{{"9"}, true}};  // record numbers are the file's, deleted ones included
  for (const auto& text : texts) records.push_back({{text}, false});
  s.Write(records);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    // The deleted record takes number 1, so texts[0] stands in record 2 and texts[i] in record i +
    // 2.
    EXPECT_EQ(ErrorOf([&] { (void)s.field.AsCurrency(); }), "OrigTeste: o campo 'DESMAX21' do registro " +
                                                                std::to_string(i + 2) + " de TESTE.DBF tem '" +
                                                                texts[i] + "', que não é um número");
    s.table.Next();
  }
}

TEST(TFieldAsCurrency, ReadsBinaryCurrencyAndDoubleFields) {
  // Gives the value's bytes as they lie in memory, for fields that store binary and not digits. It
  // serves both the 64-bit integer and the double.
  auto bytesOf = [](auto value) {
    std::string out(sizeof value, '\0');
    std::memcpy(out.data(), &value, sizeof value);  // this machine is little-endian, as the file
    return out;
  };
  {
    // A Y field holds a 64-bit count of ten-thousandths, the unit Currency uses, so 15000 is 1.5
    // and -1 is the smallest negative amount, -0.0001. Neither needs rounding.
    SmallTable s({"VALOR", 'Y', 8, 4}, TFieldType::ftFloat);
    s.Write({{{bytesOf(std::int64_t{15000})}, false}, {{bytesOf(std::int64_t{-1})}, false}});
    EXPECT_EQ(s.field.AsCurrency(), Currency::FromScaled(15000));
    s.table.Next();
    EXPECT_EQ(s.field.AsCurrency(), Currency::FromScaled(-1));
  }
  {
    SmallTable s({"VALOR", 'O', 8, 0}, TFieldType::ftFloat);
    // The double in an O field is rounded by the same rule as a number stored as text: 312.5 goes
    // to the even 312.
    s.Write({{{bytesOf(0.03125)}, false}});
    EXPECT_EQ(s.field.AsCurrency(), Currency::FromScaled(312));
  }
}

}  // namespace
