/*
 * Supplies fixed tables of Portuguese store texts and measures how well they survive being read in
 * a given code page. The tables are built from literal lists and index arithmetic, without random
 * numbers, so every run has the same texts. WriteStoreTextTable sizes the fields to the texts and
 * writes them through WriteTable. ReadStoreTextTable writes a table in one code page, opens it
 * with TTable under another, and compares what it reads with the UTF-8 originals, which are the
 * only measure of a right reading.
 */
#include "support/dbf/StoreTexts.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "dbf/TTable.h"
#include "support/dbf/DbfWriter.h"

namespace tarvo::test {

namespace {

using Texts = std::vector<std::string>;

// Latin-1 letters of a UTF-8 text in upper case (the lower ones are 0x20 above the upper).
std::string Upper(const std::string& utf8) {
  // Works on bytes and keeps the length. In UTF-8 these letters are C3 and a second byte: "ã" is
  // C3 A3 and becomes C3 83, "Ã". Anything else, such as the C2 BA of "º", is copied as it is.
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c >= 'a' && c <= 'z') {
      out += static_cast<char>(c - 0x20);
    } else if (c == 0xC3 && i + 1 < utf8.size()) {
      // Takes the second byte of the pair along, so the loop does not see it again as a character
      // of its own.
      const auto d = static_cast<unsigned char>(utf8[++i]);
      out += static_cast<char>(c);
      // 0xB7 is the division sign, which has no case. 0xBF, "ÿ", is outside the range because its
      // capital is not a Latin-1 letter, and "ß" at 0x9F lies below it.
      out += static_cast<char>(d >= 0xA0 && d <= 0xBE && d != 0xB7 ? d - 0x20 : d);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The order of these lists matters: records pick their entries by index, so inserting or moving
// one changes the texts of many records.
const Texts kFirstNames = {"João",   "José",    "Maria",     "Antônio", "Conceição", "Sebastião", "Luís",
                           "Márcia", "Cláudio", "Ângela",    "Mônica",  "Inês",      "Estêvão",   "Ana",
                           "Paulo",  "Fábio",   "Rosângela", "Joaquim", "Lúcia",     "Simão",     "Carlos"};
const Texts kSurnames = {"da Silva", "Gonçalves", "Araújo",  "Magalhães", "Conceição", "Assunção", "Simões",
                         "Brandão",  "Guimarães", "Pereira", "Lopes",     "Gusmão",    "Falcão",   "Bragança",
                         "Sant'Ana", "Romão",     "Peçanha", "Ribeiro",   "Patrício",  "Damião",   "Lourenço"};
const Texts kStreets = {"Rua São João",
                        "Av. Getúlio Vargas",
                        "Rua Marechal Deodoro",
                        "Trav. Conselheiro Saraiva",
                        "Rua Dom Pedro II",
                        "Av. Presidente Juscelino Kubitschek",
                        "Rua Tiradentes",
                        "Praça da Matriz",
                        "Rua Visconde de Mauá",
                        "Av. Afonso Pena",
                        "Rua Barão do Rio Branco",
                        "Rua Padre Anchieta",
                        "Estrada do Galeão",
                        "Rua Vinte e Um",
                        "Rua Castro Alves",
                        "Av. Brasil"};
const Texts kBairros = {"Centro",          "Jardim América",    "São Cristóvão", "Liberdade",      "Glória",
                        "Boa Viagem",      "Alto da Boa Vista", "Vila Operária", "Santa Efigênia", "Itaim Bibi",
                        "Jardim Botânico", "Bela Vista",        "Cidade Nova",   "Petrópolis",     "Lagoa"};
const Texts kCities = {"São Paulo", "Belém",          "Maceió",           "Goiânia",    "Florianópolis",
                       "Vitória",   "Ribeirão Preto", "Jundiaí",          "Niterói",    "São Luís",
                       "Cuiabá",    "Curitiba",       "Campos do Jordão", "Uberlândia", "Três Corações"};

// Wraps around, so any index is valid as long as the list is not empty; an empty one would divide
// by zero.
std::string Nth(const Texts& list, std::size_t i) { return list[i % list.size()]; }

// Makes the records offset to offset + count - 1 of one endless series, so the same index gives
// the same client in any table. The different steps and starts keep the columns from moving in
// parallel. Index 0 gives "João Magalhães", "Av. Getúlio Vargas, 10", "Centro", "Maceió"; index
// 40, the first of the second client table, is "Simão Lopes". House numbers run from 10 to 1909 at
// most.
StoreTextTable Clients(const std::string& name, std::size_t count, std::size_t offset, bool upper) {
  StoreTextTable t{name, {"NOME", "ENDERECO", "BAIRRO", "CIDADE"}, {}};
  for (std::size_t i = offset; i < offset + count; ++i) {
    Texts record = {Nth(kFirstNames, i) + " " + Nth(kSurnames, i * 7 + 3),
                    Nth(kStreets, i * 5 + 1) + ", " + std::to_string(10 + (i * 37) % 1900), Nth(kBairros, i * 3),
                    Nth(kCities, i * 11 + 2)};
    // Done on the finished record, so both spellings of a client come from the same lists.
    if (upper)
      for (std::string& text : record) text = Upper(text);
    t.records.push_back(std::move(record));
  }
  return t;
}

StoreTextTable Suppliers() {
  const Texts names = {"CONFECÇÕES IRMÃOS PAIM LTDA.",
                       "DISTRIBUIDORA SÃO JOSÉ LTDA.",
                       "DROGARIA ARAÚJO S.A.",
                       "COMÉRCIO DE MEDICAMENTOS BRAÇO FORTE",
                       "INDÚSTRIA FARMACÊUTICA SANTA LÚCIA",
                       "LABORATÓRIO GLÓRIA LTDA.",
                       "PERFUMARIA AÇUCENA",
                       "PAPELARIA E LIVRARIA ACÇÃO",
                       "CONFECÇÃO E FACÇÃO DONA INÊS",
                       "PADARIA PÃO DE AÇÚCAR",
                       "SUPERMERCADO BOM PREÇO",
                       "MATERIAIS DE CONSTRUÇÃO SIMÕES",
                       "TRANSPORTADORA MARÇO",
                       "HIGIENE E LIMPEZA GUIMARÃES",
                       "IMPORTAÇÃO E EXPORTAÇÃO FALCÃO",
                       "FARMÁCIA POPULAR DO POVÃO",
                       "CALÇADOS E CONFECÇÕES ROMÃO",
                       "EMBALAGENS PLÁSTICAS TRÊS IRMÃS",
                       "ÓTICA VISÃO",
                       "AÇOUGUE E MERCEARIA DAMIÃO"};
  // Runs parallel to names: entry i is the short form of names[i]. The two lists must keep the
  // same length and order, or the pairs drift apart.
  const Texts fantasy = {"CONFECÇÕES PAIM", "SÃO JOSÉ", "ARAÚJO",     "BRAÇO FORTE", "SANTA LÚCIA",
                         "GLÓRIA",          "AÇUCENA",  "ACÇÃO",      "DONA INÊS",   "PÃO DE AÇÚCAR",
                         "BOM PREÇO",       "SIMÕES",   "MARÇO",      "GUIMARÃES",   "FALCÃO",
                         "POVÃO",           "ROMÃO",    "TRÊS IRMÃS", "VISÃO",       "DAMIÃO"};
  StoreTextTable t{"fornecedores", {"NOME", "FANTASIA", "ENDERECO", "CIDADE"}, {}};
  // Two rounds through the names. The second repeats name and short form with another street,
  // number and city. The first record has "RUA MARECHAL DEODORO Nº 100" and "VITÓRIA".
  for (std::size_t i = 0; i < names.size() * 2; ++i)
    t.records.push_back({names[i % names.size()], fantasy[i % fantasy.size()],
                         Upper(Nth(kStreets, i * 3 + 2)) + " Nº " + std::to_string(100 + i * 13),
                         Upper(Nth(kCities, i * 2 + 5))});
  return t;
}

StoreTextTable DrugstoreProducts() {
  const Texts stems = {
      "DIPIRONA SÓDICA",         "ÁGUA OXIGENADA",       "PASTILHA HORTELÃ",      "SABONETE GLICERINA LIMÃO",
      "CHÁ DE CAMOMILA",         "ALGODÃO HIDRÓFILO",    "PÓ COMPACTO",           "LOÇÃO HIDRATANTE",
      "ESCOVA DENTAL MÉDIA",     "ÓLEO DE AMÊNDOAS",     "XAROPE EXPECTORANTE",   "FRALDA BEBÊ",
      "VITAMINA C EFERVESCENTE", "GEL PÓS-BARBA",        "PROTETOR SOLAR FPS 30", "ANTISSÉPTICO BUCAL",
      "ÁLCOOL EM GEL 70%",       "SORO FISIOLÓGICO",     "ATADURA DE CREPOM",     "ESPARADRAPO IMPERMEÁVEL",
      "PAPEL HIGIÊNICO",         "DESODORANTE AEROSSOL", "CREME DENTAL",          "ACETILCISTEÍNA"};
  const Texts forms = {"500MG C/10", "10 VOL. 100ML", "C/12",  "90G",   "C/10 SACHÊS", "50G",  "MÉDIO",
                       "200ML",      "C/2",           "100ML", "120ML", "TAM. M C/30", "C/10", "100G"};
  StoreTextTable t{"produtos da drogaria", {"DESCRICAO", "APRESENTA"}, {}};
  // With 24 stems and 14 forms a pair comes back after 168 records, so the last 32 repeat the
  // first 32. Record 24 has the first stem again, but with "C/2" instead of "500MG C/10".
  for (std::size_t i = 0; i < 200; ++i) t.records.push_back({stems[i % stems.size()], forms[(i * 5) % forms.size()]});
  return t;
}

// A laboratory's products: "ó", "ç", "é" and "á" in most of them, "ã" and "õ" in few, so that
// CP850 and CP860, which share the first ones, differ in a few texts only.
StoreTextTable LaboratoryProducts() {
  const Texts common = {"Creme Facial Pêssego",
                        "Loção Hidratante Aveia",
                        "Óleo de Amêndoas",
                        "Pó Compacto Médio",
                        "Xarope Guaco",
                        "Chá Camomila",
                        "Sabonete Glicerina Erva-doce",
                        "Condicionador Jaborandi",
                        "Shampoo Anticaspa Mentol",
                        "Tônico Capilar",
                        "Máscara Argila Verde",
                        "Esfoliante Açaí",
                        "Gel Redutor Café Verde",
                        "Creme para Mãos Karité",
                        "Colônia Alfazema",
                        "Água Micelar"};
  const Texts rare = {"Chá Hortelã", "Limão Siciliano", "Sabão de Coco", "Pomada Cicatrização"};
  const Texts sizes = {"40g", "50ml", "100ml", "120ml", "200g", "10 sachês", "1L", "30g"};
  StoreTextTable t{"produtos do laboratório", {"PRODUTO"}, {}};
  for (std::size_t i = 0; i < 300; ++i) {
    // One record in 17 takes a rare stem, 18 of the 300. i / 17 counts the rounds: i = 5 gives
    // "Chá Hortelã 30g", i = 22 goes on to "Limão Siciliano". Changing the 17 or the 300 changes
    // how many texts tell the two code pages apart.
    const std::string& stem = i % 17 == 5 ? rare[(i / 17) % rare.size()] : common[i % common.size()];
    t.records.push_back({stem + " " + sizes[(i * 3) % sizes.size()]});
  }
  return t;
}

// Some groups are plain ASCII, such as "PERFUMARIA". They are written with the others, but
// ReadStoreTextTable does not count them.
StoreTextTable Groups() {
  return {"grupos de produtos",
          {"GRUPO"},
          {{"ANALGÉSICOS"},
           {"ANTIBIÓTICOS"},
           {"HIGIENE PESSOAL"},
           {"PERFUMARIA"},
           {"GENÉRICOS"},
           {"DERMOCOSMÉTICOS"},
           {"FITOTERÁPICOS"},
           {"VITAMINAS E SUPLEMENTOS"},
           {"BEBÊ E MAMÃE"},
           {"CONVENIÊNCIA"},
           {"MATERIAL HOSPITALAR"},
           {"ANTI-INFLAMATÓRIOS"},
           {"ÓCULOS E ACESSÓRIOS"},
           {"PROMOÇÕES"}}};
}

// Each record needs one value per field, in the order of the field names; WriteStoreTextTable
// throws std::out_of_range on a shorter one.
StoreTextTable Agreements() {
  return {"convênios",
          {"NOME", "ENDERECO"},
          {{"PREFEITURA MUNICIPAL DE SÃO JOSÉ", "PRAÇA DA MATRIZ, 1"},
           {"SINDICATO DOS COMERCIÁRIOS", "RUA TIRADENTES, 455"},
           {"ASSOCIAÇÃO DOS SERVIDORES PÚBLICOS", "AV. GETÚLIO VARGAS, 1200"},
           {"COOPERATIVA AGRÍCOLA MISTA", "ESTRADA DO GALEÃO, KM 3"},
           {"POLÍCIA MILITAR - 5º BATALHÃO", "RUA BARÃO DO RIO BRANCO, 80"},
           {"CÂMARA DOS VEREADORES", "RUA PADRE ANCHIETA, 12"},
           {"HOSPITAL SÃO LUCAS", "AV. AFONSO PENA, 3000"},
           {"CLUBE DOS OFICIAIS", "RUA VINTE E UM, 9"}}};
}

// Addresses whose only characters beyond ASCII are ordinals: "Nº", "1º ANDAR", "2ª TRAVESSA".
StoreTextTable NumberedAddresses() {
  StoreTextTable t{"endereços com número", {"ENDERECO", "COMPL"}, {}};
  const Texts streets = {"R. VINTE E UN",         "AV. BRASIL",    "R. SETE DE SETEMBRO", "TRAV. PRIMEIRO DE MAIO",
                         "R. QUINZE DE NOVEMBRO", "AV. DAS NACOES"};
  const Texts complements = {"1º ANDAR", "SALA 2", "2ª TRAVESSA", "LOJA 3", "FUNDOS", "3º ANDAR"};
  // Both lists have 6 entries and move together, so a street keeps its complement and only the
  // number changes, from 100 to 394. The 6 in the index is the size of complements and must follow
  // it if the list changes.
  for (std::size_t i = 0; i < 43; ++i)
    t.records.push_back({streets[i % streets.size()] + " Nº" + std::to_string(100 + i * 7), complements[i % 6]});
  return t;
}

// A table of plain texts but for two accented ones: a misreading shows in two texts only.
StoreTextTable FewAccents() {
  StoreTextTable t{"poucos acentos", {"NOME", "CIDADE"}, {}};
  for (std::size_t i = 0; i < 60; ++i) t.records.push_back({"CLIENTE " + std::to_string(i + 1), "CURITIBA"});
  // Replaces two of the plain records, so both indexes must stay below the 60 above. The names
  // stay unaccented and only the cities count: 2 texts out of 120.
  t.records[7] = {"JOSE ROMAO", "MACEIÓ"};
  t.records[31] = {"ANA PAULA", "SÃO PAULO"};
  return t;
}

// A supplier list of a Portuguese store, in the spelling of Portugal.
StoreTextTable PortugueseSuppliers() {
  StoreTextTable t{"fornecedores de Portugal", {"NOME", "MORADA"}, {}};
  const Texts names = {"ACÇÃO SOCIAL FARMACÊUTICA", "FICÇÃO E LETRAS LDA.", "RECEPÇÃO E EVENTOS",
                       "DIRECÇÃO DE OBRAS",         "SECÇÃO DE VENDAS",     "CONFECÇÕES DO MINHO",
                       "FARMÁCIA CENTRAL DE ÉVORA", "DROGARIA DO POÇO",     "PASTELARIA CONCEIÇÃO"};
  const Texts streets = {"RUA DA CONCEIÇÃO, 12", "AVENIDA DA LIBERDADE, 200", "LARGO DO CHIADO, 4",
                         "RUA DE SÃO BENTO, 8", "PRAÇA DO COMÉRCIO, 1"};
  // 9 names against 5 streets: each name comes three times, each time with another street.
  for (std::size_t i = 0; i < 27; ++i) t.records.push_back({names[i % names.size()], streets[i % streets.size()]});
  return t;
}

// For its three named pages this is the inverse of the driver table in DbfWriter.cpp. Any other
// page gives 0x00 without an error; the texts are still written in that page, only the driver byte
// does not tell.
std::uint8_t LanguageDriverOf(const std::string& codePage) {
  if (codePage == "CP850") return 0x02;
  if (codePage == "CP1252") return 0x03;
  if (codePage == "CP860") return 0x24;
  return 0x00;  // no driver names UTF-8
}

}  // namespace

std::vector<StoreTextTable> StoreTextTables() {
  // The two client tables overlap: the first covers the indexes 0 to 149 in capitals, the second
  // 40 to 139 in mixed case, so those hundred clients appear in both spellings.
  return {Clients("clientes (maiúsculas)", 150, 0, true),
          Clients("clientes", 100, 40, false),
          Suppliers(),
          DrugstoreProducts(),
          LaboratoryProducts(),
          Groups(),
          Agreements(),
          NumberedAddresses(),
          FewAccents(),
          PortugueseSuppliers()};
}

// Writes the table as character fields only. Field names must differ from each other and fit the
// 10 characters BuildDbf allows.
void WriteStoreTextTable(const std::filesystem::path& folder, const std::string& fileName, const StoreTextTable& table,
                         const char* codePage) {
  DbfLayout layout;
  for (std::size_t f = 0; f < table.fields.size(); ++f) {
    // Starts at 1 because BuildDbf rejects a width of 0, which a column of empty texts would give.
    // The widths are taken in UTF-8 bytes, enough for UTF-8 itself and for the single-byte pages:
    // "SÃO PAULO" needs 10 bytes in UTF-8 and 9 in CP850.
    std::size_t width = 1;
    for (const auto& record : table.records) width = std::max(width, record.at(f).size());
    layout.push_back({table.fields[f], 'C', static_cast<int>(width), 0});
  }
  std::vector<DbfRow> rows;
  for (const auto& record : table.records) {
    DbfRow row;
    for (std::size_t f = 0; f < table.fields.size(); ++f) row[table.fields[f]] = record.at(f);
    rows.push_back(std::move(row));
  }
  DbfOptions options;
  options.languageDriver = LanguageDriverOf(codePage);
  // Set explicitly, so that WriteTable does not go by the driver byte. For UTF-8 that byte is
  // 0x00, which it would take as CP850.
  options.textCodePage = codePage;
  WriteTable(folder, fileName, layout, rows, options);
}

// Stores the table in the page stored and reads it in the page read; with both the same, it shows
// whether a right setting is left alone. The file name is fixed, so a second call in the same
// folder replaces the first one's table, and calls running at once need folders of their own.
StoreTextReading ReadStoreTextTable(const std::filesystem::path& folder, const StoreTextTable& table,
                                    const char* stored, const char* read) {
  WriteStoreTextTable(folder, "TEXTOS.DBF", table, stored);
  // Declared before the fields, so that the fields, which are built on it, are destroyed first.
  TTable source("OrigTextos", "TEXTOS.DBF", folder.string());
  std::vector<std::unique_ptr<TField>> fields;
  for (const std::string& name : table.fields)
    fields.push_back(std::make_unique<TField>(source, name, TFieldType::ftString));
  // The page is set and the fields are made before Open, so the table is opened with its full
  // setup. The verdict is taken after Open and before any record is walked.
  source.SetCodePage(read);
  source.Open();
  StoreTextReading reading;
  reading.verdict = source.CodePageJudgement();
  const CodePage readPage(read);
  const CodePage* suggested = nullptr;
  // Owns the suggested page until the end of the function, as suggested only points to it. Both
  // stay null when the verdict suggests nothing.
  std::unique_ptr<CodePage> suggestedPage;
  if (reading.verdict.suggested) {
    suggestedPage = std::make_unique<CodePage>(reading.verdict.suggested);
    suggested = suggestedPage.get();
  }
  // Starts as true when there is a suggestion, and one wrong text makes it false for good. Without
  // a suggestion it is false from the start.
  reading.suggestedReadsRight = suggested != nullptr;
  for (source.First(); !source.Eof(); source.Next()) {
    for (std::size_t f = 0; f < fields.size(); ++f) {
      const CodedText text = fields[f]->Text();
      // RecNo counts from 1, the records from 0. The original is found by record number and field
      // position, so the file must hold the records in the order of the table.
      const std::string& written = table.records.at(static_cast<std::size_t>(source.RecNo() - 1)).at(f);
      // A plain ASCII text reads the same in these code pages and proves nothing, so it is left
      // out of both counts. For FewAccents, texts ends up as 2.
      if (IsAscii(written)) continue;
      ++reading.texts;
      // The raw bytes are decoded here and compared exactly with the original. "SÃO PAULO" stored
      // in CP850 has 0xC7 for "Ã"; read as CP1252 that byte is "Ç", and the text counts as
      // differing.
      if (readPage.ToUtf8(text.Bytes()) != written) ++reading.differing;
      // The same bytes are tried in the suggested page as well, so one pass over the table judges
      // both readings.
      if (suggested && suggested->ToUtf8(text.Bytes()) != written) reading.suggestedReadsRight = false;
    }
  }
  return reading;
}

}  // namespace tarvo::test
