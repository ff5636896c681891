/*
 * Times how fast the server alone loads the rows of a finished import. The export looks up each
 * column's type, has the server write every table to a fixed-width file, and leaves beside it a
 * script with the table's declaration and its load statement. The child runs those scripts against
 * the target database and times only the loads and their commit. Both sides walk the same table
 * list, and AllowExternalFiles has to come before either, because Firebird refuses external files
 * by default.
 */
#include "ServerFloor.h"

#include <ibase.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "FbClient.h"
#include "FirebirdServer.h"
#include "FloorChild.h"
#include "Measuring.h"
#include "Processes.h"
#include "import/ValdrimSchema.h"

namespace fs = std::filesystem;

namespace tarvo::bench {

namespace {

using tarvo::firebird::Client;

struct FloorTable {
  const char* name;
  const std::vector<std::string>* columns;
};

const std::vector<std::string> kColunasDescontos = {"CONVENIO", "SUBSECAO", "DESCONTOVISTA", "DESCONTOPRAZO"};

// The child loads in this order. Firebird checks foreign keys as rows are inserted, so a table
// that another one refers to has to stand before it.
const FloorTable kTables[] = {
    {"CLIENTES", &valdrim::kColunasClientes},
    {"PRODUTOS", &valdrim::kColunasProdutos},
    {"SECAO", &valdrim::kColunasSecao},
    {"SUBSECAO", &valdrim::kColunasSubSecao},
    {"FORNECEDORES", &valdrim::kColunasFornecedores},
    {"CONVENIOS", &valdrim::kColunasConvenios},
    {"DESCONTOCONVENIOSUBSECAO", &kColunasDescontos},
};

// A column as the external file holds it: its value as text of a fixed width and a flag for
// NULL (a fixed-width record has no NULL of its own).
struct FileColumn {
  std::string name;
  int width = 0;
  bool text = false;  // a text column: its value loaded without the file's padding
  bool blob = false;  // not in the file: NULL in every row the import writes
};

// Finds each column's width and kind in the system tables of the source database, in the order of
// the table's list. A column the database lacks stops the export with an exception.
std::vector<FileColumn> FileColumns(tarvo::test::FirebirdServer& server, const std::string& db,
                                    const FloorTable& table) {
  std::vector<FileColumn> columns;
  for (const std::string& c : *table.columns) {
    const tarvo::test::QueryRows r =
        server.Query(db,
                     "SELECT f.RDB$FIELD_TYPE, COALESCE(f.RDB$CHARACTER_LENGTH, 0) FROM RDB$RELATION_FIELDS rf JOIN "
                     "RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE WHERE rf.RDB$RELATION_NAME = '" +
                         std::string(table.name) + "' AND rf.RDB$FIELD_NAME = '" + c + "'");
    if (r.empty() || !r[0][0]) throw std::runtime_error("no column " + c + " in " + table.name);
    const int type = std::stoi(*r[0][0]);
    // 40 characters is the width for every column that is not text, whose value is written out as
    // text. A blob carries the width too, but no use is made of it.
    FileColumn f{c, 40, false, false};
    if (type == 14 || type == 37) {
      // The width is the declared length in characters, raised to 1 when the query gives 0,
      // because a CHAR needs at least one.
      f.text = true;
      f.width = std::max(1, std::stoi(r[0][1].value_or("1")));
    } else if (type == 261) {
      f.blob = true;
    }
    columns.push_back(f);
  }
  return columns;
}

// Builds the declaration shared by the export and the child. Each column takes two fields, V_ for
// the value and N_ for the NULL flag: a width of 40 makes 41 bytes in the record, as ISO8859_1
// uses one byte a character. The COMMIT is needed before the isql script can insert into the new
// table.
std::string ExternalTable(const FloorTable& table, const std::vector<FileColumn>& columns, const std::string& dir) {
  std::string s =
      "CREATE TABLE X_" + std::string(table.name) + " EXTERNAL FILE '" + dir + "/" + table.name + ".ext' (\n";
  bool first = true;
  for (const FileColumn& c : columns) {
    if (c.blob) continue;
    s += std::string(first ? "" : ",\n") + "V_" + c.name + " CHAR(" + std::to_string(c.width) +
         ") CHARACTER SET ISO8859_1, N_" + c.name + " CHAR(1)";
    first = false;
  }
  return s + ");\nCOMMIT;\n";
}

}  // namespace

void AllowExternalFiles(tarvo::test::FirebirdServer& server) {
  // Opened for appending, so the settings already there stay. The temporary stream closes at the
  // end of this statement, which puts the line on disk before the restart reads it.
  std::ofstream(fs::path(server.Root()) / "firebird.conf", std::ios::app) << "\nExternalFileAccess = Full\n";
  server.Restart();
}

void ExportForServerFloor(tarvo::test::FirebirdServer& server, const std::string& sourceDb, const std::string& dir) {
  fs::create_directories(dir);
  // The server process creates the files, possibly under another user, so the directory is opened
  // to all.
  fs::permissions(dir, fs::perms::all);
  for (const FloorTable& t : kTables) {
    const std::vector<FileColumn> columns = FileColumns(server, sourceDb, t);
    // Inserts into an external table append to its file, so one left by an earlier export would
    // bring its rows in again.
    fs::remove(fs::path(dir) / (std::string(t.name) + ".ext"));
    std::string insert = "INSERT INTO X_" + std::string(t.name) + " SELECT ";
    std::string load = "INSERT INTO " + std::string(t.name) + " (", values;
    bool first = true;
    for (const FileColumn& c : columns) {
      load += (c.name == columns.front().name ? "" : ", ") + c.name;
      // A text without the file's padding (the import never writes trailing blanks), a number
      // read back from its text.
      values += std::string(values.empty() ? "" : ", ") +
                (c.blob ? std::string("NULL")
                        : "IIF(N_" + c.name + " = '1', NULL, " + (c.text ? "TRIM(TRAILING FROM V_" : "TRIM(V_") +
                              c.name + "))");
      // A blob keeps its place in the load, as a constant NULL, but has no field in the file.
      if (c.blob) continue;
      // The flag keeps NULL and the empty text apart: both are written as blanks, NULL with '1'
      // and the empty text with '0', and the load turns only the first back into NULL.
      insert += std::string(first ? "" : ", ") + "COALESCE(CAST(" + c.name + " AS VARCHAR(" + std::to_string(c.width) +
                ")), ''), IIF(" + c.name + " IS NULL, '1', '0')";
      first = false;
    }
    load += ") SELECT " + values + " FROM X_" + t.name;
    const std::string ddl = ExternalTable(t, columns, dir);
    try {
      server.Isql(sourceDb, "DROP TABLE X_" + std::string(t.name) + ";\nCOMMIT;\n");
    } catch (const std::exception&) {
      // none left by an earlier export
    }
    // Dropping the external table removes its declaration but leaves the file, so the source
    // database is left without the X_ table while the child still finds the rows.
    server.Isql(sourceDb, ddl + insert + " FROM " + t.name + ";\nCOMMIT;\nDROP TABLE X_" + t.name + ";\nCOMMIT;\n");
    // The script keeps the declaration without its semicolon and COMMIT, which belong to isql; the
    // client library takes one bare statement at a time.
    std::ofstream(fs::path(dir) / (std::string(t.name) + ".sql"))
        << ddl.substr(0, ddl.find(";\nCOMMIT;")) << "\n--LOAD\n"
        << load;
  }
}

int ServerFloorChild(const std::string& target, const std::string& dir) {
  const char* password = std::getenv("ISC_PASSWORD");
  if (!password) throw std::runtime_error("ISC_PASSWORD is not set");
  const auto& c = Client();
  isc_db_handle db = AttachAsSysdba(target, password);
  ISC_STATUS_ARRAY st{};
  static const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                             isc_tpb_nowait};
  // A length of 0 tells the library that the text ends at its null character. Only the first 60
  // characters go into an error message, since the statements are long.
  const auto run = [&](isc_tr_handle* tr, const std::string& sql) {
    c.dsql_execute_immediate(st, &db, tr, 0, sql.c_str(), 3, nullptr);
    Check(st, sql.substr(0, 60));
  };
  // The external tables are declared first, not timed: they are the floor's files, not its work.
  std::vector<std::string> loads;
  // Each table's declaration comes from the export's script beside the files.
  for (const FloorTable& t : kTables) {
    std::ifstream in(fs::path(dir) / (std::string(t.name) + ".sql"));
    std::stringstream text;
    text << in.rdbuf();
    std::string ddl = text.str(), load;
    const std::size_t cut = ddl.find("\n--LOAD\n");
    if (cut == std::string::npos) throw std::runtime_error("no load for " + std::string(t.name));
    // The marker is 8 characters long with its two line breaks, so the load starts at cut + 8 and
    // the declaration ends at cut.
    load = ddl.substr(cut + 8);
    ddl.resize(cut);
    // Each declaration is committed in a transaction of its own, because Firebird lets statements
    // use a new table only after that commit.
    isc_tr_handle tr = 0;
    c.start_transaction(st, &tr, 1, &db, static_cast<int>(sizeof tpb), tpb);
    Check(st, "start transaction");
    run(&tr, ddl);
    c.commit_transaction(st, &tr);
    Check(st, "commit " + std::string(t.name));
    loads.push_back(load);
  }
  // From here to the printed figure only the loads and the commit run; attaching, reading the
  // scripts and declaring the tables are already done.
  const auto t0 = Clock::now();
  isc_tr_handle tr = 0;
  c.start_transaction(st, &tr, 1, &db, static_cast<int>(sizeof tpb), tpb);
  Check(st, "start transaction");
  for (const std::string& load : loads) run(&tr, load);
  // A successful commit sets the handle back to zero, as the library requires before the same
  // variable starts another transaction below.
  c.commit_transaction(st, &tr);
  Check(st, "commit");
  std::printf("SERVERFLOOR %.6f\n", Seconds(t0, Clock::now()));
  // The database keeps the import's tables only, as ours does.
  c.start_transaction(st, &tr, 1, &db, static_cast<int>(sizeof tpb), tpb);
  Check(st, "start transaction");
  for (const FloorTable& t : kTables) run(&tr, "DROP TABLE X_" + std::string(t.name));
  c.commit_transaction(st, &tr);
  Check(st, "commit");
  c.detach_database(st, &db);
  return 0;
}

double RunServerFloorProcess(const std::string& self, const std::string& target, const std::string& dir) {
  // Starts this same program again in its child mode; RunProcess throws if that run fails, so the
  // search below sees only the output of a run that ended well.
  const std::string out = RunProcess({self, "--server-floor", target, dir}, "server floor");
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("SERVERFLOOR ", 0) == 0) return std::stod(line.substr(12));
  throw std::runtime_error("the server floor printed no figure:\n" + out);
}

bool SameRows(tarvo::test::FirebirdServer& server, const std::string& a, const std::string& b) {
  // Leaves out the generator lines: the floor inserts finished values, so its generators need not
  // stand where the import's do.
  const auto tables = [&](const std::string& db) {
    std::istringstream in(server.Contents(db));
    std::string kept;
    for (std::string line; std::getline(in, line);)
      if (line.rfind("GENERATOR ", 0) != 0) kept += line + "\n";
    return kept;
  };
  const std::string x = tables(a), y = tables(b);
  if (x == y) return true;
  // The first line that differs, to see why.
  std::istringstream xs(x), ys(y);
  // Stops at the end of the shorter text. When one is just a longer copy of the other, nothing is
  // printed and the answer is still false.
  for (std::string l, m; std::getline(xs, l) && std::getline(ys, m);)
    if (l != m) {
      std::printf("  ours:  %.300s\n  floor: %.300s\n", l.c_str(), m.c_str());
      break;
    }
  return false;
}

}  // namespace tarvo::bench
