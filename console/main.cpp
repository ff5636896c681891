// importacao-tarvo: the import of the window, from a command line.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "console/ConsoleView.h"
#include "console/Platform.h"
#include "console/RunReport.h"
#include "import/ImportRun.h"

#ifndef TARVO_VERSION
#define TARVO_VERSION "0"
#endif

namespace {

using tarvo::console::StandardStream;

const char* const kProgram = "importacao-tarvo";

const char* const kFooter = R"(Ambiente:
  ISC_PASSWORD      senha do usuário SYSDBA; sem ela, o programa a pede no
                    terminal, sem eco (sem terminal, termina com erro)
  VALDRIM_SERVIDOR  servidor Firebird, p.ex. localhost ou localhost/3050
                    (padrão: localhost; vazio: acesso local direto ao arquivo)

Códigos de saída:
  0  a importação terminou com a mensagem de sucesso (os produtos não
     importados, se houver, são listados)
  1  a importação parou depois de começar a alterar o banco de dados
  2  nada foi alterado no banco de dados: uso incorreto, falha de conexão,
     senha não dada, tabela de origem que não abre, ou uma simulação que
     não chegou ao fim)";

// Rows per block by default. Over a link the rate grows with the block (bench/README.md: a block
// costs two round trips and one commit where each row alone costs three and one), and a block
// is capped to what one statement holds for its table (the 64 KB of its text: 42 products, 48
// clients): 64 gives products and clients the most a block holds.
constexpr int kLinhasPorLote = 64;

// Paths travel as UTF-8 texts, as the run takes them.
std::filesystem::path PathOf(const std::string& utf8) { return std::u8string(utf8.begin(), utf8.end()); }
std::string TextOf(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

struct CommandLine {
  std::string folder;
  std::string database;
  std::string report;
  bool dryRun = false;
  int rowsPerBlock = kLinhasPorLote;
};

}  // namespace

int main(int argc, char** argv) {
  tarvo::console::PrepareConsole();

  CLI::App app("Importa os dados do sistema TARVO (as tabelas dBase da PASTA) para o banco de dados VALDRIM.",
               kProgram);
  app.get_formatter()->label("Usage", "Uso");
  app.get_formatter()->label("OPTIONS", "OPÇÕES");
  app.get_formatter()->label("Positionals", "Argumentos");
  app.get_formatter()->label("REQUIRED", "(obrigatória)");
  app.get_formatter()->column_width(26);
  app.option_defaults()->group("Opções");
  app.set_help_flag("-h,--help", "Mostra esta ajuda e termina");
  app.set_version_flag("--version", std::string(kProgram) + " " + TARVO_VERSION, "Mostra a versão e termina");
  app.footer(kFooter);

  CommandLine line;
  app.add_option("PASTA", line.folder, "Pasta das tabelas do TARVO (CLIEN01I.DBF...)")
      ->required()
      ->group("Argumentos")
      ->type_name("");
  app.add_option("--banco", line.database, "Banco de dados (padrão: VALDRIM.FDB na\npasta do programa)")
      ->type_name("CAMINHO");
  app.add_flag("--simular", line.dryRun,
               "Simula: importa tudo e desfaz no fim, sem alterar o banco");
  app.add_option("--lote", line.rowsPerBlock,
                 "Linhas por bloco enviado ao servidor, uma\nconfirmação por bloco (padrão: " +
                     std::to_string(kLinhasPorLote) + "); 1 grava\ne confirma linha a linha, como a janela")
      ->type_name("N");
  app.add_option("--resumo", line.report, "Grava o resumo em JSON (também se falhar)")
      ->type_name("ARQUIVO.json");

  try {
    std::vector<std::string> arguments = tarvo::console::Utf8Arguments(argc, argv);
    arguments.erase(arguments.begin());
    std::reverse(arguments.begin(), arguments.end());  // CLI11 takes them last first
    app.parse(arguments);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
    std::cerr << kProgram << ": " << e.what() << "\nUse " << kProgram << " --help para ver as opções.\n";
    return 2;
  }

  if (line.rowsPerBlock < 1) {
    std::cerr << kProgram << ": --lote: o bloco tem ao menos 1 linha\nUse " << kProgram << " --help para ver as opções.\n";
    return 2;
  }

  ImportSettings settings = ImportSettings::FromEnvironment(tarvo::console::ProgramFolder());
  settings.dryRun = line.dryRun;
  settings.rowsPerBlock = line.rowsPerBlock;
  if (!line.database.empty()) {
    // The server opens the path as given: a relative one must not depend on its folder.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(PathOf(line.database), error);
    settings.databasePath = error ? line.database : TextOf(absolute);
  }
  const std::string database =
      settings.databasePath.empty() ? settings.programFolder + "VALDRIM.FDB" : settings.databasePath;

  // The report's file is made before the run, so that a run never ends without the report
  // that a script waits for.
  std::ofstream report;
  if (!line.report.empty()) {
    report.open(PathOf(line.report), std::ios::binary | std::ios::trunc);
    if (!report) {
      std::cerr << kProgram << ": não foi possível criar o resumo " << line.report << "\n";
      return 2;
    }
  }

  const bool terminal = tarvo::console::IsTerminal(StandardStream::Output);
  tarvo::console::ConsoleView view(line.folder, std::cout, std::cerr, terminal,
                                   tarvo::console::IsTerminal(StandardStream::Input));
  if (line.dryRun)
    std::cout << "Simulação: a importação é feita inteira e desfeita no fim; nada será gravado no banco de dados.\n"
              << std::flush;

  ImportRun run(view, settings);
  run.Button1Click();
  const RunSummary& summary = run.Summary();
  view.Finish(summary.outcome == RunOutcome::Succeeded);
  const int status = tarvo::console::ExitStatusOf(summary);

  if (report.is_open()) {
    const std::string error = summary.outcome == RunOutcome::Cancelled ? view.PasswordProblem() : summary.error;
    report << tarvo::console::RunReport(summary, line.folder, database, error)
                  .dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
           << '\n';
    report.close();
    if (!report) std::cerr << kProgram << ": não foi possível gravar o resumo " << line.report << "\n";
  }
  return status;
}
