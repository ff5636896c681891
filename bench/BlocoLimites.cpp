// Where a block's limits lie: for each target table, prepares blocks of more and more rows
// through the block writer (every limit of its own lifted by asking for more rows than fit) and
// prints the rows, parameters and whether the server took it.
//
//   bench_bloco_limites SERVER DATABASE          (password in ISC_PASSWORD)
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "firebird/IB_Components.h"
#include "firebird/TIB_BlockWriter.h"
#include "import/ValdrimSchema.h"

using namespace tarvo;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SERVER DATABASE\n", argv[0]);
    return 2;
  }
  struct Table {
    const char* name;
    const std::vector<std::string>* columns;
  };
  const Table tables[] = {{"CLIENTES", &valdrim::kColunasClientes},
                          {"PRODUTOS", &valdrim::kColunasProdutos},
                          {"SECAO", &valdrim::kColunasSecao},
                          {"SUBSECAO", &valdrim::kColunasSubSecao},
                          {"FORNECEDORES", &valdrim::kColunasFornecedores}};
  for (const Table& t : tables) {
    for (int rows : {64, 128, 256, 400, 512, 700, 885, 1024, 2048, 4096}) {
      for (bool goOn : {false, true}) {
        TIB_Connection c;
        c.SetUsername("SYSDBA");
        c.SetPassword(std::getenv("ISC_PASSWORD") ? std::getenv("ISC_PASSWORD") : "");
        c.SetServer(argv[1]);
        c.SetDatabaseName(argv[2]);
        c.Connect();
        TIB_Transaction tr(c);
        TIB_RowWriter w(c, tr, t.name, *t.columns);
        TIB_BlockWriter b(w, rows, goOn);
        try {
          b.Prepare();
          std::printf("%-13s asked %5d  %s  rows %4d  parameters %6zu  prepared\n", t.name, rows,
                      goOn ? "catching" : "plain   ", b.RowsPerBlock(), b.RowsPerBlock() * t.columns->size());
        } catch (const std::exception& e) {
          std::string m = e.what();
          for (char& ch : m)
            if (ch == '\n') ch = ' ';
          std::printf("%-13s asked %5d  %s  rows %4d  refused: %s\n", t.name, rows, goOn ? "catching" : "plain   ",
                      b.RowsPerBlock(), m.c_str());
        }
      }
    }
  }
}
