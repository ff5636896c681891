// Writes the seed corpus of the dBase fuzzer: small valid tables of the five layouts, with
// and without records, deleted records, other language drivers, and the binary field types
// the reader knows, so mutation starts from files that get past the header checks.
//
//   make_corpus <folder>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "support/dbf/DbfWriter.h"

using namespace tarvo;

using namespace tarvo::test;

namespace {

std::string Bytes(const void* p, std::size_t n) { return std::string(static_cast<const char*>(p), n); }

std::string I32(std::int32_t v) { return Bytes(&v, sizeof v); }  // x86: little-endian
std::string I64(std::int64_t v) { return Bytes(&v, sizeof v); }
std::string F64(double v) { return Bytes(&v, sizeof v); }

// A record of `layout` with the given raw values by field name; others blank.
DbfRecord Record(const DbfLayout& layout, const std::vector<std::pair<std::string, std::string>>& values,
                 bool deleted = false) {
  DbfRecord rec;
  rec.deleted = deleted;
  rec.values.resize(layout.size());
  for (const auto& [name, value] : values) {
    for (std::size_t i = 0; i < layout.size(); ++i) {
      if (layout[i].name == name) rec.values[i] = value;
    }
  }
  return rec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_corpus <folder>\n";
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::filesystem::create_directories(out);
  auto write = [&](const std::string& name, const DbfLayout& layout, const std::vector<DbfRecord>& records,
                   const DbfOptions& options = {}) { WriteDbf(out / name, layout, records, options); };

  // Every table empty, so each layout's header is a seed of its own.
  write("clientes-empty.dbf", OrigClientesLayout(), {});
  write("produtos-empty.dbf", OrigProdutosLayout(), {});
  write("subsecao-empty.dbf", OrigSubSecaoLayout(), {});
  write("fornecedores-empty.dbf", OrigFornecedoresLayout(), {});
  write("convenios-empty.dbf", OrigConveniosLayout(), {});

  // Records with the fields the stages read, in the shapes they take in real files:
  // padded codes, code page bytes, negative and blank numbers, a NUL inside a text.
  const DbfLayout clientes = OrigClientesLayout();
  write("clientes-rows.dbf", clientes,
        {Record(clientes, {{"CODCLIE1", "0001"},
                           {"NOMCLIE1", "JO\x83O DA SILVA"},
                           {"CGCCLIE1", "12345678000195"},
                           {"CEPCLIE1", "01310100"},
                           {"ESTCLIE1", "SP"},
                           {"LIMCLIE1", "1500.00"},
                           {"NFICLIE1", "3"},
                           {"SPCCLIE1", "T"}}),
         Record(clientes, {{"CODCLIE1", "2"}, {"NOMCLIE1", std::string("ANA\0X", 5)}, {"SERCLIE1", "?"}}, true)});

  const DbfLayout produtos = OrigProdutosLayout();
  write("produtos-rows.dbf", produtos,
        {Record(produtos, {{"CODMAT03", "7891234567890"},
                           {"DESMAT03", "DIPIRONA 500MG"},
                           {"UNISAI03", "CX"},
                           {"GRUMAT03", "12"},
                           {"CUSMAT03", "3.45"},
                           {"VENMAT03", "6.90"},
                           {"QTDUNI03", "-1"},
                           {"CLAFIS03", "30049099"}}),
         Record(produtos,
                {{"CODMAT03", "2"}, {"GRUMAT03", "$1F"}, {"CUSMAT03", "-0.01"}, {"VENMAT03", "***************"}})},
        DbfOptions{.languageDriver = 0x03});

  const DbfLayout subSecao = OrigSubSecaoLayout();
  write("subsecao-rows.dbf", subSecao,
        {Record(subSecao, {{"CODGRU21", "1"}, {"DESGRU21", "MEDICAMENTOS"}, {"DESMAX21", "10.00"}}),
         Record(subSecao, {{"CODGRU21", " 42"}, {"DESGRU21", "PERFUMARIA \x87"}, {"DESMAX21", "1e3"}}),
         Record(subSecao, {{"CODGRU21", "x"}, {"DESMAX21", "+-1"}}, true)},
        DbfOptions{.languageDriver = 0x57, .endOfFileMark = false});

  const DbfLayout fornecedores = OrigFornecedoresLayout();
  write("fornecedores-rows.dbf", fornecedores,
        {Record(fornecedores, {{"CODFORN2", "0007"}, {"NOMFORN2", "DISTRIBUIDORA"}, {"ESTFORN2", "MG"}})},
        DbfOptions{.version = 0x83, .languageDriver = 0x00});

  const DbfLayout convenios = OrigConveniosLayout();
  write("convenios-rows.dbf", convenios,
        {Record(convenios, {{"CODCON23", "01"}, {"NOMCON23", "PREFEITURA"}, {"DESCON23", "5.5"}}),
         Record(convenios, {{"CODCON23", "99"}, {"DESCON23", "99999999999.99"}})},
        DbfOptions{.languageDriver = 0xC9});

  // The binary field types: a currency, a double, a 32-bit integer and an autoincrement
  // where the declared types allow them, so their readers are reached too.
  const DbfLayout subBinario = WithField(WithField(subSecao, {"DESMAX21", 'Y', 8, 4}), {"PERCOM21", 'O', 8, 0});
  write("subsecao-binary.dbf", subBinario,
        {Record(subBinario, {{"CODGRU21", "3"}, {"DESMAX21", I64(125000)}, {"PERCOM21", F64(2.5)}}),
         Record(subBinario, {{"CODGRU21", "4"}, {"DESMAX21", I64(-1)}, {"PERCOM21", F64(1e300)}})},
        DbfOptions{.version = 0x30});
  const DbfLayout produtosInt = WithField(WithField(produtos, {"QTDUNI03", 'I', 4, 0}), {"CUSMAT03", 'F', 20, 4});
  write("produtos-integer.dbf", produtosInt,
        {Record(produtosInt, {{"CODMAT03", "1"}, {"GRUMAT03", "1"}, {"QTDUNI03", I32(-7)}, {"CUSMAT03", "12.3456"}})},
        DbfOptions{.version = 0x30});
  const DbfLayout clientesAuto = WithField(clientes, {"NFICLIE1", '+', 4, 0});
  write("clientes-autoinc.dbf", clientesAuto, {Record(clientesAuto, {{"NFICLIE1", I32(2147483647)}})},
        DbfOptions{.version = 0x31});
  return 0;
}
