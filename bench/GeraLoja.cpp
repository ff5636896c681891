// Writes the five .DBF tables of a store: a small hand-checked demo store, or a synthetic store
// of any size for benchmarks, deterministic from a seed.
//
//   gera_loja --demo FOLDER
//   gera_loja [--clients N] [--products N] [--groups N] [--suppliers N] [--agreements N]
//             [--seed S] FOLDER
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/dbf/DbfWriter.h"

using namespace tarvo;

using tarvo::test::DbfLayout;

namespace {

// Streams records into a dBase III file, so a table of a million records needs no memory.
class DbfStream {
 public:
  // Writes the header at once, so it must come out correct apart from the record count, which
  // Finish patches. BuildDbf is given no records, and opening the stream truncates a file of the
  // same name. Call Begin, some Sets and End for a record, then Finish once at the close.
  DbfStream(const std::filesystem::path& file, DbfLayout layout)
      : layout_(std::move(layout)), out_(file, std::ios::binary) {
    if (!out_) throw std::runtime_error("cannot write " + file.string());
    std::vector<std::uint8_t> header = tarvo::test::BuildDbf(layout_, {});
    header.pop_back();  // the end-of-file mark comes after the last record
    out_.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    // One buffer of the full record length serves for all records and is reused, which keeps
    // memory constant whatever the table's size.
    record_.assign(tarvo::test::DbfRecordLength(layout_), ' ');
    toCp850_ = iconv_open("CP850", "UTF-8");
  }
  // Releases only the converter. Without a prior Finish the file keeps the header of an empty
  // table and lacks its end mark. The stream member makes the class non-copyable, so the handle is
  // closed once.
  ~DbfStream() { iconv_close(toCp850_); }

  // Throws on an unknown name, so a misspelt field stops the run instead of leaving a column
  // blank.
  int Index(const char* name) const {
    for (std::size_t i = 0; i < layout_.size(); ++i)
      if (layout_[i].name == name) return static_cast<int>(i);
    throw std::runtime_error(std::string("no field ") + name);
  }

  // Blanks the deletion flag in byte 0 too, where a space means a live record. Fields not Set
  // afterwards stay blank rather than keeping the previous record's values.
  void Begin() { std::fill(record_.begin(), record_.end(), ' '); }
  // A text (UTF-8) into a character field, or a number's text into a numeric field.
  void Set(const char* name, const std::string& utf8) {
    const int i = Index(name);
    // Byte 0 is the deletion flag, so fields start at 1. After fields of widths 4 and 35, the
    // third one starts at 1 + 4 + 35 = 40.
    std::size_t offset = 1;
    for (int k = 0; k < i; ++k) offset += static_cast<std::size_t>(layout_[static_cast<std::size_t>(k)].length);
    const std::size_t width = static_cast<std::size_t>(layout_[static_cast<std::size_t>(i)].length);
    std::string bytes = ToCp850(utf8);
    // The cut comes after the conversion, when a character is a single byte, so an accented letter
    // is never split. It also keeps the copy below inside the field.
    if (bytes.size() > width) bytes.resize(width);
    const bool numeric = layout_[static_cast<std::size_t>(i)].type == 'N';
    // Numbers are right-aligned and text left-aligned, the blanks from Begin serving as padding:
    // "2.00" in a numeric field of width 10 lands 6 bytes past its start.
    const std::size_t at = numeric ? offset + width - bytes.size() : offset;
    std::memcpy(&record_[at], bytes.data(), bytes.size());
  }
  void End() {
    out_.write(record_.data(), static_cast<std::streamsize>(record_.size()));
    ++count_;
  }
  void Finish() {
    out_.put('\x1A');
    // The count is known only now, so the header is patched in place, low byte first: 1000 records
    // (0x3E8) are written as E8 03 00 00. The end mark has to go out before the seek, while the
    // position is still after the last record.
    out_.seekp(tarvo::test::kDbfRecordCountAt);
    for (int i = 0; i < 4; ++i) out_.put(static_cast<char>((count_ >> (8 * i)) & 0xFF));
    out_.close();
  }

 private:
  std::string ToCp850(const std::string& text) {
    bool ascii = true;
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // CP850 agrees with ASCII below 0x80, so plain text needs no conversion.
    if (ascii) return text;
    std::string in = text, out(text.size() * 2 + 4, '\0');
    char* ip = in.data();
    char* op = out.data();
    std::size_t il = in.size(), ol = out.size();
    // Puts the shared converter back in its initial state, so nothing carries over from an earlier
    // call, even one that failed.
    iconv(toCp850_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(toCp850_, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1))
      throw std::runtime_error("not in cp850: " + text);
    // iconv lowers ol by the bytes it wrote, so the difference is the result's length. "João" is 5
    // bytes in UTF-8: the buffer has 14, ol ends at 10, and 4 bytes remain.
    out.resize(out.size() - ol);
    return out;
  }

  DbfLayout layout_;
  std::ofstream out_;
  std::string record_;
  std::uint32_t count_ = 0;
  iconv_t toCp850_;
};

// These lists are UTF-8, as Set expects. Their accented letters make the generated tables exercise
// the code page conversion.
const char* const kNomes[] = {"João",      "Maria",     "José",   "Ana",   "Antônio", "Francisca", "Luís",    "Adriana",
                              "Sebastião", "Conceição", "Márcio", "Lúcia", "Cássio",  "Inês",      "Joaquim", "Fátima"};
const char* const kSobrenomes[] = {"da Silva", "Gonçalves", "Araújo",   "Simões", "Magalhães", "Conceição",
                                   "Brandão",  "Guimarães", "Assunção", "Falcão", "Pereira",   "Ribeiro"};
const char* const kRuas[] = {"Rua São João",    "Av. Presidente Tancredo Neves", "Rua Quinze de Novembro",
                             "Praça da Matriz", "Rua Coronel Antônio Simões",    "Travessa Três Corações"};
const char* const kBairros[] = {"Centro", "Jardim América", "Vila Operária", "São Benedito", "Boa Vista"};
const char* const kCidades[] = {"Varginha", "Três Corações", "Poços de Caldas", "Pouso Alegre", "Lavras"};
const char* const kProdutos[] = {
    "DIPIRONA SÓDICA 500MG 10 COMP",    "PARACETAMOL 750MG 20 COMP",   "AMOXICILINA 500MG 21 CÁPS",
    "SORO FISIOLÓGICO 0,9% 500ML",      "PROTETOR SOLAR FPS 50 120ML", "ÁLCOOL EM GEL 70% 500G",
    "VITAMINA C 1G EFERVESCENTE",       "FRALDA INFANTIL M 30 UN",     "ESCOVA DENTAL MACIA",
    "LOSARTANA POTÁSSICA 50MG 30 COMP", "SHAMPOO ANTICASPA 200ML",     "ALGODÃO HIDRÓFILO 50G"};
const char* const kGrupos[] = {"MEDICAMENTOS ÉTICOS", "GENÉRICOS", "PERFUMARIA",  "HIGIENE PESSOAL", "DERMOCOSMÉTICOS",
                               "CONVENIÊNCIA",        "INFANTIL",  "ORTOPÉDICOS", "SIMILARES",       "VITAMINAS"};
// The stray blanks are deliberate variety: " UN" keeps its leading blank in the record, while "UN
// " and "UN" end up identical once the field is padded.
const char* const kUnidades[] = {"UN ", "CX ", "FR ", " UN", "KG", "TB ", "UN"};

class Gerador {
 public:
  explicit Gerador(std::uint64_t seed) : rng_(seed) {}
  // Gives 0 to n - 1; n must not be zero. The plain remainder is used with an engine whose
  // sequence the C++ standard fixes, whereas the library's distributions may differ between
  // implementations.
  std::uint64_t Next(std::uint64_t n) { return rng_() % n; }
  template <std::size_t N>
  const char* Pick(const char* const (&list)[N]) {
    return list[Next(N)];
  }
  std::string Digits(int n) {
    std::string d;
    for (int i = 0; i < n; ++i) d += static_cast<char>('0' + Next(10));
    return d;
  }
  std::string Nome() { return std::string(Pick(kNomes)) + " " + Pick(kSobrenomes) + " " + Pick(kSobrenomes); }
  std::string Endereco() { return std::string(Pick(kRuas)) + ", " + std::to_string(1 + Next(2000)); }
  std::string Cep() {
    // The digits are drawn before the form is chosen, so even an empty result uses up random
    // numbers. The last form is empty one time in three, about one code in twelve overall.
    const std::string d = "37" + Digits(6);
    switch (Next(4)) {
      case 0:
        return d;
      case 1:
        return d.substr(0, 5) + "-" + d.substr(5);
      case 2:
        return d.substr(0, 2) + "." + d.substr(2, 3) + "-" + d.substr(5);
      default:
        return Next(3) == 0 ? "" : d;
    }
  }
  std::string Telefone() {
    switch (Next(6)) {
      case 0:
        return Digits(4) + "-" + Digits(4);
      case 1:
        return "(35) " + Digits(4) + "-" + Digits(4);
      case 2:
        return "35" + Digits(8);
      case 3:
        return "9" + Digits(4) + "-" + Digits(4);  // 9 digits: not written
      case 4:
        return "";
      default:
        return "(" + Digits(2) + ")" + Digits(8);
    }
  }
  std::string Cpf() {
    const std::string d = Digits(11);
    return d.substr(0, 3) + "." + d.substr(3, 3) + "." + d.substr(6, 3) + "-" + d.substr(9);
  }
  std::string Cnpj() {
    // The last two digits are random, not calculated check digits. The 14 digits are then
    // punctuated as 2.3.3/4-2, giving 18 characters.
    const std::string d = Digits(8) + "0001" + Digits(2);
    return d.substr(0, 2) + "." + d.substr(2, 3) + "." + d.substr(5, 3) + "/" + d.substr(8, 4) + "-" + d.substr(12);
  }
  std::string Dinheiro(int maxReais) {
    // Works in whole cents to avoid floating point: 123405 becomes "1234.05". The limit itself is
    // never reached, so 2000 gives at most "1999.99", and it must be above zero.
    const std::uint64_t cents = Next(static_cast<std::uint64_t>(maxReais) * 100);
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%02llu", static_cast<unsigned long long>(cents / 100),
                  static_cast<unsigned long long>(cents % 100));
    return text;
  }

 private:
  std::mt19937_64 rng_;
};

struct Tamanho {
  long clients = 50, products = 100, groups = 10, suppliers = 10, agreements = 6;
  std::uint64_t seed = 1;
};

void Clientes(const std::filesystem::path& folder, const Tamanho& t, Gerador& g) {
  DbfStream s(folder / "CLIEN01I.DBF", tarvo::test::OrigClientesLayout());
  for (long i = 1; i <= t.clients; ++i) {
    s.Begin();
    // Codes wrap to stay within four digits: client 10000 gets 0 and client 10001 gets 1 again, so
    // larger stores contain repeated codes.
    s.Set("CODCLIE1", std::to_string(i % 10000));
    s.Set("NOMCLIE1", g.Nome());
    // About 20% get a CNPJ, 10% (an eighth of the other 80%) stay empty and 70% get a CPF.
    s.Set("CGCCLIE1", g.Next(5) == 0 ? g.Cnpj() : g.Next(8) == 0 ? "" : g.Cpf());
    s.Set("IESCLIE1", g.Next(2) ? "MG-" + g.Digits(8) : "");
    s.Set("ENDCLIE1", g.Endereco());
    s.Set("BAICLIE1", g.Pick(kBairros));
    s.Set("CIDCLIE1", g.Pick(kCidades));
    // The cut shortens the punctuated forms: "37.123-456" is stored as "37.123-4", while eight
    // plain digits pass whole.
    s.Set("CEPCLIE1", g.Cep().substr(0, 8));
    s.Set("ESTCLIE1", "MG");
    s.Set("TELCLIE1", g.Telefone().substr(0, 11));
    s.Set("CELCLIE1", g.Telefone().substr(0, 11));
    s.Set("LIMCLIE1", g.Dinheiro(2000));
    s.End();
  }
  s.Finish();
}

void Produtos(const std::filesystem::path& folder, const Tamanho& t, Gerador& g, bool demo) {
  DbfStream s(folder / "MATER03I.DBF", tarvo::test::OrigProdutosLayout());
  for (long i = 1; i <= t.products; ++i) {
    s.Begin();
    // Gives unique 13-digit codes: product 1 is 7891000000001.
    s.Set("CODMAT03", "789" + std::to_string(1000000000L + i));
    s.Set("DESMAT03", g.Pick(kProdutos));
    s.Set("UNISAI03", g.Pick(kUnidades));
    // One product in ten has group 0, which SubSecoes never writes. The others draw from 1 to
    // t.groups, exactly the codes it does write.
    s.Set("GRUMAT03", g.Next(10) == 0 ? "0" : std::to_string(1 + g.Next(static_cast<std::uint64_t>(t.groups))));
    const std::string custo = g.Next(20) == 0 ? "0.00" : g.Dinheiro(150);
    s.Set("CUSMAT03", custo);
    s.Set("VENMAT03", g.Dinheiro(250));
    s.Set("CLAFIS03", g.Digits(4) + "." + g.Digits(2) + "." + g.Digits(2));
    s.End();
  }
  if (demo) {
    // Products the import leaves out, so the operator sees how they are reported: a group
    // that is no number, a code that is already in use.
    s.Begin();
    s.Set("CODMAT03", "7891000000099");
    s.Set("DESMAT03", "PRODUTO SEM GRUPO");
    s.Set("GRUMAT03", "");
    s.Set("CUSMAT03", "1.00");
    s.Set("VENMAT03", "2.00");
    s.End();
    s.Begin();
    // Same code as the first product of the loop above, which makes it the duplicate. The
    // 7891000000099 before it is free, since the demo store stops at product 60.
    s.Set("CODMAT03", "7891000000001");
    s.Set("DESMAT03", "CÓDIGO REPETIDO");
    s.Set("GRUMAT03", "1");
    s.Set("VENMAT03", "3.50");
    s.End();
  }
  s.Finish();
}

void SubSecoes(const std::filesystem::path& folder, const Tamanho& t, Gerador& g) {
  DbfStream s(folder / "GRUPO21I.DBF", tarvo::test::OrigSubSecaoLayout());
  for (long i = 1; i <= t.groups; ++i) {
    s.Begin();
    s.Set("CODGRU21", std::to_string(i));
    // Names repeat after the tenth group, so later ones get their number appended: group 11
    // becomes "MEDICAMENTOS ÉTICOS 11".
    s.Set("DESGRU21", std::string(kGrupos[static_cast<std::size_t>(i - 1) % std::size(kGrupos)]) +
                          (i > static_cast<long>(std::size(kGrupos)) ? " " + std::to_string(i) : ""));
    s.Set("DESMAX21", g.Next(3) == 0 ? "0.00" : std::to_string(5 + g.Next(20)) + ".00");
    s.Set("PERCOM21", "1.00");
    s.End();
  }
  s.Finish();
}

void Fornecedores(const std::filesystem::path& folder, const Tamanho& t, Gerador& g) {
  DbfStream s(folder / "FORNE02I.DBF", tarvo::test::OrigFornecedoresLayout());
  for (long i = 1; i <= t.suppliers; ++i) {
    s.Begin();
    s.Set("CODFORN2", std::to_string(i));
    const std::string nome = std::string("Distribuidora ") + g.Pick(kSobrenomes) + " Ltda";
    s.Set("NOMFORN2", nome);
    s.Set("FANFORN2", g.Next(10) == 0 ? "" : std::string("Drogas ") + g.Pick(kSobrenomes));
    s.Set("CGCFORN2", g.Cnpj().substr(0, 14));
    s.Set("IESFORN2", g.Next(4) == 0 ? "ISENTO" : g.Digits(3) + "." + g.Digits(3) + "." + g.Digits(3));
    s.Set("ENDFORN2", g.Endereco());
    s.Set("BAIFORN2", g.Pick(kBairros));
    s.Set("CIDFORN2", g.Pick(kCidades));
    s.Set("CEPFORN2", g.Cep().substr(0, 8));
    s.Set("ESTFORN2", "MG");
    s.Set("TELFORN2", g.Telefone().substr(0, 11));
    s.End();
  }
  s.Finish();
}

void Convenios(const std::filesystem::path& folder, const Tamanho& t, Gerador& g) {
  DbfStream s(folder / "CONVE23I.DBF", tarvo::test::OrigConveniosLayout());
  // Codes are two characters wide: at most 99 agreements.
  const long n = std::min<long>(t.agreements, 99);
  for (long i = 1; i <= n; ++i) {
    s.Begin();
    s.Set("CODCON23", std::to_string(i));
    s.Set("NOMCON23", std::string("Convênio ") + g.Pick(kSobrenomes));
    s.Set("ENDCON23", g.Endereco());
    s.Set("BAICON23", g.Pick(kBairros));
    s.Set("CIDCON23", g.Pick(kCidades));
    s.Set("CEPCON23", g.Cep().substr(0, 8));
    s.Set("ESTCON23", "MG");
    // Every third agreement has no discount; the others get 1.50 to 15.50.
    s.Set("DESCON23", i % 3 == 0 ? "0.00" : std::to_string(1 + g.Next(15)) + ".50");
    s.End();
  }
  s.Finish();
}

long Numero(const char* text) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  // The whole argument must be a number: "", "12x" and "-5" are all refused.
  if (end == text || *end != '\0' || v < 0) throw std::runtime_error(std::string("not a count: ") + text);
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Tamanho t;
    bool demo = false;
    std::filesystem::path folder;
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      // Steps the loop's own index past the value, so "--clients 200" is not followed by 200 being
      // read as the folder.
      auto value = [&]() -> const char* {
        if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
        return argv[++i];
      };
      if (a == "--demo") demo = true;
      else if (a == "--clients") t.clients = Numero(value());
      else if (a == "--products") t.products = Numero(value());
      else if (a == "--groups") t.groups = std::max(1L, Numero(value()));
      else if (a == "--suppliers") t.suppliers = Numero(value());
      else if (a == "--agreements") t.agreements = Numero(value());
      else if (a == "--seed") t.seed = static_cast<std::uint64_t>(Numero(value()));
      else if (!a.empty() && a[0] == '-') throw std::runtime_error("unknown option " + a);
      else folder = a;
    }
    if (folder.empty())
      throw std::runtime_error(
          "usage: gera_loja [--demo] [--clients N] [--products N] [--groups N] [--suppliers N] [--agreements N] "
          "[--seed S] FOLDER");
    // Replaces all the sizes and the seed, so other options given with --demo have no effect,
    // wherever they stand.
    if (demo) t = Tamanho{40, 60, 8, 10, 16, 2026};
    std::filesystem::create_directories(folder);
    // One generator feeds all five tables in this order. An added, removed or moved draw changes
    // all values drawn after it, in later tables too, for the same seed.
    Gerador g(t.seed);
    Clientes(folder, t, g);
    Produtos(folder, t, g, demo);
    SubSecoes(folder, t, g);
    Fornecedores(folder, t, g);
    Convenios(folder, t, g);  // with 16 agreements, code 14 (never imported) is among them
    // Reports what was written, hence the two extra demo products and the same cap of 99 that
    // Convenios applies.
    std::printf("%s: %ld clients, %ld products, %ld groups, %ld suppliers, %ld agreements\n", folder.string().c_str(),
                t.clients, t.products + (demo ? 2 : 0), t.groups, t.suppliers, std::min<long>(t.agreements, 99));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gera_loja: %s\n", e.what());
    return 1;
  }
}
