#include "FloorChild.h"

#include <ibase.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "FbClient.h"
#include "Measuring.h"
#include "Processes.h"
#include "import/ValdrimSchema.h"

namespace tarvo::bench {

namespace {

// ---------------------------------------------------------------------------------------------
// The floor: the client library's C API and nothing else.
//
// Its descriptors (XSQLDA with their own buffers and indicators), its attachment and its
// statements below are its own, written straight over the C API, and stay apart from firebird/
// on purpose: the floor is what our client layer is measured against, so it must not use that
// layer's code (connection, statements, row writer, value rules). What it shares with the
// import is only the loaded library's table of functions, Client(), which is the C API itself
// and carries the same timing wrappers in both processes, and the text of a failed status for
// its error messages.

using tarvo::firebird::Client;

std::size_t Align8(std::size_t n) { return (n + 7) & ~std::size_t{7}; }

std::size_t BufferSize(const XSQLVAR& v) {
  return (v.sqltype & ~1) == SQL_VARYING ? static_cast<std::size_t>(v.sqllen) + 2 : static_cast<std::size_t>(v.sqllen);
}

// An XSQLDA with its own data buffer and NULL indicators.
struct Descriptor {
  std::vector<std::max_align_t> area;
  std::vector<std::max_align_t> data;
  std::vector<short> indicators;
  std::size_t dataBytes = 0;

  explicit Descriptor(int n) {
    area.resize((XSQLDA_LENGTH(n) + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
    std::memset(area.data(), 0, area.size() * sizeof(std::max_align_t));
    Get()->version = SQLDA_VERSION1;
    Get()->sqln = static_cast<ISC_SHORT>(n);
  }
  XSQLDA* Get() { return reinterpret_cast<XSQLDA*>(area.data()); }
  int Count() { return Get()->sqld; }
  XSQLVAR& Var(int i) { return Get()->sqlvar[i]; }
  void Allocate() {
    dataBytes = 0;
    for (int i = 0; i < Count(); ++i) dataBytes += Align8(BufferSize(Var(i)));
    data.assign(dataBytes / sizeof(std::max_align_t) + 1, std::max_align_t{});
    indicators.assign(static_cast<std::size_t>(Count()) + 1, -1);
    char* p = reinterpret_cast<char*>(data.data());
    for (int i = 0; i < Count(); ++i) {
      Var(i).sqldata = p;
      Var(i).sqlind = &indicators[static_cast<std::size_t>(i)];
      p += Align8(BufferSize(Var(i)));
    }
  }
  char* Bytes() { return reinterpret_cast<char*>(data.data()); }
};

struct Attachment {
  isc_db_handle db = 0;
  isc_tr_handle tr = 0;

  Attachment(const std::string& name, const std::string& password) {
    db = AttachAsSysdba(name, password);
    const auto& c = Client();
    ISC_STATUS_ARRAY st{};
    static const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                               isc_tpb_nowait};
    c.start_transaction(st, &tr, 1, &db, static_cast<int>(sizeof tpb), tpb);
    Check(st, "start transaction");
  }
  ~Attachment() {
    ISC_STATUS_ARRAY st{};
    if (tr) Client().commit_transaction(st, &tr);
    if (db) Client().detach_database(st, &db);
  }
};

struct Statement {
  isc_stmt_handle h = 0;
  std::unique_ptr<Descriptor> in;
  std::unique_ptr<Descriptor> out;

  Statement(Attachment& a, const std::string& sql) {
    const auto& c = Client();
    ISC_STATUS_ARRAY st{};
    c.dsql_allocate_statement(st, &a.db, &h);
    Check(st, "allocate");
    c.dsql_prepare(st, &a.tr, &h, static_cast<unsigned short>(sql.size()), sql.c_str(), 3, nullptr);
    Check(st, "prepare " + sql);
    // Described into one slot first, then again into as many as the statement has.
    auto describe = [&](auto describeFn, const char* what) {
      auto d = std::make_unique<Descriptor>(1);
      describeFn(st, &h, 3, d->Get());
      Check(st, what);
      if (d->Count() > 1) {
        d = std::make_unique<Descriptor>(d->Count());
        describeFn(st, &h, 3, d->Get());
        Check(st, what);
      }
      return d;
    };
    out = describe(c.dsql_describe, "describe");
    in = describe(c.dsql_describe_bind, "describe bind");
  }
  ~Statement() {
    ISC_STATUS_ARRAY st{};
    if (h) Client().dsql_free_statement(st, &h, DSQL_drop);
  }
};

bool OwnRule(short sqltype) {
  switch (sqltype & ~1) {
    case SQL_TEXT:
    case SQL_VARYING:
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
      return true;
    default:
      return false;
  }
}

// The parameters typed as the row writers and free statements type them: as the database
// describes them, every one admitting NULL; a column of a type without a rule of its own (dates,
// blobs) travels as a VARCHAR(256) text.
void TypeLikeOurs(Descriptor& in) {
  for (int i = 0; i < in.Count(); ++i) {
    XSQLVAR& v = in.Var(i);
    if (!OwnRule(v.sqltype)) {
      v.sqltype = SQL_VARYING;
      v.sqlscale = 0;
      v.sqllen = 256;
    }
    v.sqltype |= 1;
  }
  in.Allocate();
}

std::string Join(const std::vector<std::string>& c, const std::string& sep) {
  std::string s;
  for (std::size_t i = 0; i < c.size(); ++i) s += (i ? sep : "") + c[i];
  return s;
}

std::string InsertText(const std::string& table, const std::vector<std::string>& c) {
  std::vector<std::string> params;
  params.assign(c.size(), "?");
  return "INSERT INTO " + table + "(" + Join(c, ", ") + ") VALUES (" + Join(params, ", ") + ")";
}

// Every row's parameter values, in the layout of the insert's parameter buffer, one after the other.
struct RowValues {
  std::vector<char> bytes;
  std::size_t rowBytes = 0;  // data + indicators
  std::size_t rows = 0;
};

// Reads the rows that the import wrote (in key order, which is the order of the source files for
// the generated stores) typed as the parameters of `insert`.
RowValues ReadRows(Attachment& source, Descriptor& params, const std::string& select) {
  const auto& c = Client();
  Statement q(source, select);
  Descriptor& out = *q.out;
  if (out.Count() != params.Count()) throw std::runtime_error("column count differs: " + select);
  for (int i = 0; i < out.Count(); ++i) {
    out.Var(i).sqltype = params.Var(i).sqltype;
    out.Var(i).sqlscale = params.Var(i).sqlscale;
    out.Var(i).sqllen = params.Var(i).sqllen;
  }
  out.Allocate();
  ISC_STATUS_ARRAY st{};
  c.dsql_execute(st, &source.tr, &q.h, 3, nullptr);
  Check(st, "execute " + select);
  RowValues v;
  const std::size_t indicatorBytes = sizeof(short) * static_cast<std::size_t>(out.Count());
  v.rowBytes = out.dataBytes + indicatorBytes;
  while (c.dsql_fetch(st, &q.h, 3, out.Get()) == 0) {
    const std::size_t at = v.bytes.size();
    v.bytes.resize(at + v.rowBytes);
    std::memcpy(&v.bytes[at], out.Bytes(), out.dataBytes);
    std::memcpy(&v.bytes[at + out.dataBytes], out.indicators.data(), indicatorBytes);
    ++v.rows;
  }
  Check(st, "fetch " + select);
  c.dsql_free_statement(st, &q.h, DSQL_close);
  return v;
}

struct FloorTable {
  std::string stage;  // the step name of the import run
  std::string table;
  std::vector<std::string> columns;
  RowValues rows;
};

struct FloorInput {
  std::vector<FloorTable> tables;
  std::vector<std::string> discountParamTypes;
  RowValues discounts;                          // CONVENIO, DESCONTO per agreement that has a discount
  std::map<long long, std::size_t> discountOf;  // agreement code -> row in discounts
};

std::string SelectText(Attachment& a, const std::string& table, const std::vector<std::string>& columns) {
  // Columns without a rule of their own are read as the text they travel as.
  Statement probe(a, "SELECT " + Join(columns, ", ") + " FROM " + table);
  std::vector<std::string> items;
  for (int i = 0; i < probe.out->Count(); ++i) {
    const std::string& n = columns[static_cast<std::size_t>(i)];
    items.push_back(OwnRule(probe.out->Var(i).sqltype) ? n : "CAST(" + n + " AS VARCHAR(256))");
  }
  return "SELECT " + Join(items, ", ") + " FROM " + table + " ORDER BY CODIGO";
}

FloorInput LoadFloorInput(const std::string& sourceName, const std::string& password) {
  FloorInput in;
  Attachment a(sourceName, password);
  const std::pair<const char*, std::pair<const char*, const std::vector<std::string>*>> tables[] = {
      {"Clientes", {"CLIENTES", &valdrim::kColunasClientes}},
      {"Produtos", {"PRODUTOS", &valdrim::kColunasProdutos}},
      {"Seção global", {"SECAO", &valdrim::kColunasSecao}},
      {"Subseções", {"SUBSECAO", &valdrim::kColunasSubSecao}},
      {"Fornecedores", {"FORNECEDORES", &valdrim::kColunasFornecedores}},
      {"Convênios", {"CONVENIOS", &valdrim::kColunasConvenios}},
  };
  for (const auto& [stage, t] : tables) {
    FloorTable ft;
    ft.stage = stage;
    ft.table = t.first;
    ft.columns = *t.second;
    Statement insert(a, InsertText(ft.table, ft.columns));
    TypeLikeOurs(*insert.in);
    ft.rows = ReadRows(a, *insert.in, SelectText(a, ft.table, ft.columns));
    in.tables.push_back(std::move(ft));
  }
  Statement discount(a,
                     "INSERT INTO descontoconveniosubsecao (CONVENIO, SUBSECAO, DESCONTOVISTA, DESCONTOPRAZO)\n"
                     "SELECT ?, CODIGO, 0.00, ? FROM SUBSECAO");
  TypeLikeOurs(*discount.in);
  in.discounts =
      ReadRows(a, *discount.in,
               "SELECT CONVENIO, MAX(DESCONTOPRAZO) FROM descontoconveniosubsecao GROUP BY CONVENIO ORDER BY CONVENIO");
  // The agreement code of each discount row, to interleave them as the agreement stage does.
  Statement codes(a, "SELECT CONVENIO FROM descontoconveniosubsecao GROUP BY CONVENIO ORDER BY CONVENIO");
  codes.out->Var(0).sqltype = SQL_INT64 | 1;
  codes.out->Var(0).sqlscale = 0;
  codes.out->Var(0).sqllen = 8;
  codes.out->Allocate();
  ISC_STATUS_ARRAY st{};
  Client().dsql_execute(st, &a.tr, &codes.h, 3, nullptr);
  Check(st, "execute codes");
  for (std::size_t row = 0; Client().dsql_fetch(st, &codes.h, 3, codes.out->Get()) == 0; ++row) {
    long long code = 0;
    std::memcpy(&code, codes.out->Var(0).sqldata, sizeof code);
    in.discountOf[code] = row;
  }
  return in;
}

void Load(Descriptor& in, const RowValues& v, std::size_t row) {
  const char* p = &v.bytes[row * v.rowBytes];
  std::memcpy(in.Bytes(), p, in.dataBytes);
  std::memcpy(in.indicators.data(), p + in.dataBytes, sizeof(short) * static_cast<std::size_t>(in.Count()));
}

std::vector<FloorStep> RunFloor(const std::string& name, const std::string& password, const FloorInput& input) {
  const auto& c = Client();
  Attachment a(name, password);
  std::vector<FloorStep> steps;
  std::unique_ptr<Statement> discount;
  for (const FloorTable& t : input.tables) {
    FloorStep step;
    step.stage = t.stage;
    const bool agreements = t.table == "CONVENIOS";
    const std::size_t codeOffset = 0;  // CODIGO is the first column of every row writer
    const auto t0 = Clock::now();
    Statement insert(a, InsertText(t.table, t.columns));
    TypeLikeOurs(*insert.in);
    if (agreements && !discount) {
      discount = std::make_unique<Statement>(
          a,
          "INSERT INTO descontoconveniosubsecao (CONVENIO, SUBSECAO, DESCONTOVISTA, DESCONTOPRAZO)\n"
          "SELECT ?, CODIGO, 0.00, ? FROM SUBSECAO");
      TypeLikeOurs(*discount->in);
    }
    step.setupSeconds = Seconds(t0, Clock::now());
    const double library0 = LibrarySeconds();
    ISC_STATUS_ARRAY st{};
    const char item = isc_info_sql_records;
    char info[64];
    for (std::size_t row = 0; row < t.rows.rows; ++row) {
      Load(*insert.in, t.rows, row);
      c.dsql_execute(st, &a.tr, &insert.h, 3, insert.in->Get());
      Check(st, "insert into " + t.table);
      c.dsql_sql_info(st, &insert.h, 1, &item, sizeof info, info);
      Check(st, "sql_info");
      c.commit_retaining(st, &a.tr);
      Check(st, "commit retaining");
      if (agreements) {
        std::int32_t code = 0;
        std::memcpy(&code, insert.in->Var(static_cast<int>(codeOffset)).sqldata, sizeof code);
        auto it = input.discountOf.find(code);
        if (it != input.discountOf.end()) {
          Load(*discount->in, input.discounts, it->second);
          c.dsql_execute(st, &a.tr, &discount->h, 3, discount->in->Get());
          Check(st, "discount");
          c.commit_retaining(st, &a.tr);
          Check(st, "commit retaining");
        }
      }
    }
    step.seconds = Seconds(t0, Clock::now());
    step.recordSeconds = step.seconds - step.setupSeconds;
    step.recordLibrarySeconds = LibrarySeconds() - library0;
    step.rows = static_cast<long long>(t.rows.rows);
    steps.push_back(step);
  }
  return steps;
}

}  // namespace

// The floor in a process of its own, fresh as the import's: reads every row's values back from
// `source` (not timed), then writes them into `target`. Prints INPUT <MiB> <seconds> and one
// line per stage: FLOOR name|rows|seconds|setup seconds|record seconds|their library seconds.
void Check(const ISC_STATUS* status, const std::string& what) {
  if (status[0] == 1 && status[1] != 0) throw std::runtime_error(what + ": " + tarvo::firebird::StatusMessage(status));
}

isc_db_handle AttachAsSysdba(const std::string& name, const std::string& password) {
  std::string dpb(1, static_cast<char>(isc_dpb_version1));
  auto add = [&](char item, const std::string& v) {
    dpb += item;
    dpb += static_cast<char>(v.size());
    dpb += v;
  };
  add(isc_dpb_user_name, "SYSDBA");
  add(isc_dpb_password, password);
  add(isc_dpb_lc_ctype, "ISO8859_1");
  dpb += static_cast<char>(isc_dpb_sql_dialect);
  dpb += static_cast<char>(1);
  dpb += static_cast<char>(3);
  ISC_STATUS_ARRAY st{};
  isc_db_handle db = 0;
  Client().attach_database(st, static_cast<short>(name.size()), name.c_str(), &db, static_cast<short>(dpb.size()),
                           dpb.data());
  Check(st, "attach " + name);
  return db;
}

int RunFloorChild(const std::string& source, const std::string& target) {
  const char* password = std::getenv("ISC_PASSWORD");
  if (!password) throw std::runtime_error("ISC_PASSWORD is not set");
  MeasureLibraryTime();
  const auto t0 = Clock::now();
  const FloorInput input = LoadFloorInput(source, password);
  std::size_t bytes = input.discounts.bytes.size();
  for (const auto& t : input.tables) bytes += t.rows.bytes.size();
  std::printf("INPUT %.1f %.1f\n", static_cast<double>(bytes) / 1048576.0, Seconds(t0, Clock::now()));
  for (const FloorStep& f : RunFloor(target, password, input))
    std::printf("FLOOR %s|%lld|%.6f|%.6f|%.6f|%.6f\n", f.stage.c_str(), f.rows, f.seconds, f.setupSeconds,
                f.recordSeconds, f.recordLibrarySeconds);
  return 0;
}

std::vector<FloorStep> RunFloorProcess(const std::string& self, const std::string& wrap, const std::string& source,
                                       const std::string& target) {
  std::vector<std::string> args = WrapWords(wrap);
  args.insert(args.end(), {self, "--floor", source, target});
  const std::string out = RunProcess(args, "floor");
  std::vector<FloorStep> steps;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("INPUT ", 0) == 0) {
      std::istringstream v(line.substr(6));
      double mib = 0, seconds = 0;
      v >> mib >> seconds;
      std::printf("floor: values of every row read back into memory (%.1f MiB) in %.1f s\n", mib, seconds);
    } else if (line.rfind("FLOOR ", 0) == 0) {
      const std::vector<std::string> f = ReportFields(line, "FLOOR ");
      FloorStep step;
      step.stage = f.at(0);
      step.rows = std::stoll(f.at(1));
      step.seconds = std::stod(f.at(2));
      step.setupSeconds = std::stod(f.at(3));
      step.recordSeconds = std::stod(f.at(4));
      step.recordLibrarySeconds = std::stod(f.at(5));
      steps.push_back(step);
    }
  }
  return steps;
}

}  // namespace tarvo::bench
