// importacao-tarvo: the import of the window, from a command line.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "console/ConsoleView.h"
#include "console/Platform.h"
#include "console/ReportFile.h"
#include "convert/Currency.h"
#include "convert/PathText.h"
#include "import/ExitStatus.h"
#include "import/ImportRun.h"
#include "import/RejectSheet.h"
#include "import/RunReport.h"

#ifndef TARVO_VERSION
#define TARVO_VERSION "0"
#endif

using namespace tarvo;

namespace {

using tarvo::console::StandardStream;

const char* const kProgram = "importacao-tarvo";

const char* const kFooter = R"(Ambiente:
  ISC_PASSWORD      senha do usuário SYSDBA; sem ela, o programa a pede no
                    terminal, sem eco (sem terminal, termina com erro)
  VALDRIM_SERVIDOR  servidor Firebird, p.ex. localhost ou localhost/3050
                    (padrão: localhost; vazio: acesso local direto ao arquivo)
  VALDRIM_BANCO     banco de dados, quando não há --banco (também para a janela)
  TARVO_PAGINA_DE_CODIGO
                    página de código das tabelas, como --pagina-de-codigo
                    (também para a janela)
  TARVO_ESPERA_DO_SERVIDOR
                    segundos que um pedido espera a resposta do servidor
                    (padrão: 120; também para a janela)

Tudo ou nada:
  a importação inteira é uma só transação, confirmada no fim. Uma falha,
  uma interrupção, a queda da rede ou do servidor, ou o programa morto
  deixam o banco de dados exatamente como estava. Antes de alterar algo,
  a importação reserva as tabelas e recusa o banco que outra conexão usa
  (o sistema da loja aberto em outra máquina), dizendo qual.

Interrupção (Ctrl-C, SIGTERM, SIGHUP):
  a importação para e desfaz tudo; nada é alterado no banco de dados. Um
  pedido que espera o servidor é cancelado na hora. Uma segunda
  interrupção termina o programa na hora (o servidor desfaz o que não foi
  confirmado). Com o sinal ignorado (nohup), nada muda.

Servidor que não responde:
  um pedido sem resposta por TARVO_ESPERA_DO_SERVIDOR segundos (padrão
  120) é cancelado e a importação termina sem alterar nada.

Cópia de segurança (--copia-de-seguranca):
  nunca substitui nada: o arquivo não pode existir, nem ser um arquivo da
  PASTA, o resumo ou o banco de dados. O arquivo é gravado pelo servidor:
  só quando o servidor é este computador essas verificações valem para
  o caminho que ele grava. Use-a para guardar o banco antes de importar
  uma pasta de que não se tem certeza.

Resumo (--resumo):
  nunca é o banco de dados, um arquivo da PASTA ou uma pasta; é gravado
  num arquivo temporário ao lado e só substitui o anterior quando está
  completo. Um dispositivo ou pipe (/dev/stdout) recebe o texto direto.
  Ao lado dele, com .csv no lugar de .json, a planilha dos produtos não
  importados e dos textos cortados (campos separados por ;). Os dois
  guardam dados dos clientes: no Linux, só o seu dono pode lê-los.

Resposta da confirmação perdida:
  o programa conecta de novo (por até 2 minutos) e confere o banco de
  dados: com a importação inteira, termina com 0; com o banco como antes
  (os geradores postos de volta), com 2; sem conseguir, com 3.

Conferir (--conferir):
  lê as tabelas da PASTA e o banco de dados, faz a importação inteira numa
  transação desfeita no fim e compara; nada é alterado. Com --anterior e o
  resumo (ou o relatório da janela) de uma importação, diz também se o banco
  está como antes dela (os códigos de saída de --conferir estão abaixo).
  Não execute a importação de novo sem conferir: a tabela
  descontoconveniosubsecao nunca é esvaziada, e uma nova importação sobre
  uma que foi gravada põe em dobro as suas linhas de desconto.)";

// What the program says when it is started without a command line of its own (double-clicked).
const char* const kDoubleClicked =
    "importacao-tarvo: importa os dados do sistema TARVO (as tabelas dBase da pasta DADOS) para o\n"
    "banco de dados VALDRIM.\n\n"
    "É um programa de linha de comando: abra o Prompt de Comando (cmd) ou o PowerShell na pasta\n"
    "deste programa (no Explorer, digite cmd na barra de endereço da pasta e tecle Enter) e\n"
    "execute, por exemplo:\n\n"
    "  set ISC_PASSWORD=senha-do-banco\n"
    "  importacao-tarvo.exe --simular --banco C:\\Valdrim\\VALDRIM.FDB \"C:\\Tarvo\\DADOS\"\n\n"
    "Todas as opções: importacao-tarvo.exe --help. O guia do técnico (GUIA.html, nesta pasta)\n"
    "explica cada passo.\n\n"
    "Pressione uma tecla para fechar esta janela.\n";

// Rows per block by default: the window's own (bench/README.md has the figures).
constexpr int kLinhasPorLote = ImportSettings::kDefaultRowsPerBlock;

struct CommandLine {
  std::string folder;
  std::string database;
  std::string report;
  std::string backup;
  std::string codePage;
  std::string earlierReport;
  bool dryRun = false;
  bool check = false;
  int rowsPerBlock = kLinhasPorLote;
};

// The command-line library's refusal in Portuguese, with what it names (an option, a value,
// the arguments left over) taken from its own text.
std::string ParserErrorText(const CLI::ParseError& e) {
  const std::string what = e.what();
  const auto after = [&](const std::string& mark) {
    const std::size_t at = what.find(mark);
    return at == std::string::npos ? std::string() : what.substr(at + mark.size());
  };
  if (dynamic_cast<const CLI::RequiredError*>(&e)) {
    if (what.rfind("PASTA", 0) == 0) return "falta a PASTA, a pasta das tabelas do TARVO";
    return "falta " + what.substr(0, what.find(' '));
  }
  if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
    const std::string extras = after(": ");
    if (!extras.empty() && extras[0] == '-') return "opção desconhecida: " + extras;
    return "argumento a mais: " + extras + " (só uma PASTA; um caminho com espaços vai entre aspas)";
  }
  if (dynamic_cast<const CLI::ConversionError*>(&e)) {
    const std::string rest = after("Could not convert: ");
    const std::size_t eq = rest.find(" = ");
    if (eq != std::string::npos) return rest.substr(0, eq) + ": '" + rest.substr(eq + 3) + "' não é um número inteiro";
    return "valor que não é um número: " + what;
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) return what.substr(0, what.find(':')) + " precisa de um valor";
  return "erro na linha de comando (" + what + ")";
}

// The program itself. `failedStatus` is the status to end with when an error escapes it: it
// says whether the run had changed the database by then.
int ConsoleMain(int argc, char** argv, int& failedStatus) {
  // Before anything opens a file or loads the Firebird client library (the first connect does).
  tarvo::console::GuardStandardStreams();
  tarvo::console::InstallInterruptHandlers();
  UseSystemDecimalSeparator();  // numbers as the window shows them: the system's separator
  tarvo::console::PrepareConsole();

  CLI::App app("Importa os dados do sistema TARVO (as tabelas dBase da PASTA) para o banco de dados VALDRIM.",
               kProgram);
  app.get_formatter()->label("Usage", "Uso");
  app.get_formatter()->label("OPTIONS", "OPÇÕES");
  app.get_formatter()->label("Positionals", "Argumentos");
  app.get_formatter()->label("REQUIRED", "(obrigatória)");
  app.get_formatter()->column_width(30);
  app.option_defaults()->group("Opções");
  app.set_help_flag("-h,--help", "Mostra esta ajuda e termina");
  app.set_version_flag("--version", std::string(kProgram) + " " + TARVO_VERSION, "Mostra a versão e termina");
  app.footer(tarvo::console::HelpForThisSystem(
      std::string(kFooter) + "\n\nCódigos de saída:\n" + ExitStatusLines(kExitStatuses) +
      "\n\nCódigos de saída de --conferir:\n" + ExitStatusLines(kCheckStatuses)));
  // On Windows CLI11 takes "/word" for an option by default; a folder typed the Windows way
  // with forward slashes ("/Tarvo/DADOS") is the PASTA. Options are "--..." and "-h" alone.
  app.allow_windows_style_options(false);

  CommandLine line;
  app.add_option("PASTA", line.folder, "Pasta das tabelas do TARVO (CLIEN01I.DBF...)")
      ->required()
      ->group("Argumentos")
      ->type_name("");
  app.add_option("--banco", line.database,
                 "Banco de dados (padrão: VALDRIM_BANCO, ou o\nVALDRIM.FDB da pasta do programa)")
      ->type_name("CAMINHO");
  app.add_flag("--simular", line.dryRun, "Simula: importa tudo e desfaz no fim, sem alterar o banco");
  app.add_option("--lote", line.rowsPerBlock,
                 "Linhas por bloco enviado ao servidor (padrão:\n" + std::to_string(kLinhasPorLote) +
                     ", como a janela); 1 grava linha a linha")
      ->type_name("N");
  app.add_option("--resumo", line.report, "Grava o resumo em JSON (também se falhar)")->type_name("ARQUIVO.json");
  app.add_option("--copia-de-seguranca", line.backup,
                 "Antes de esvaziar as tabelas, faz a cópia de\nsegurança do banco neste arquivo novo (gbak);\nse "
                 "falhar, nada é alterado")
      ->type_name("ARQUIVO.fbk");
  app.add_flag("--conferir", line.check, "Confere se o banco tem a importação da PASTA inteira,\nsem alterar nada");
  app.add_option("--anterior", line.earlierReport,
                 "Com --conferir: o resumo (ou o relatório da janela)\nda importação a conferir")
      ->type_name("ARQUIVO.json");
  app.add_option("--pagina-de-codigo", line.codePage,
                 "Página de código das tabelas (CP850, CP1252,\nUTF-8...), no lugar da que cada tabela indica")
      ->type_name("NOME");

  if (argc <= 1 && tarvo::console::StartedWithoutAConsole()) {
    // Double-clicked: the console closes with the program, so the program says what it is and
    // waits for the operator to have read it.
    std::cout << kDoubleClicked << std::flush;
    tarvo::console::WaitForAKey();
    return kExitUnchanged;
  }
  try {
    std::vector<std::string> arguments = tarvo::console::Utf8Arguments(argc, argv);
    arguments.erase(arguments.begin());
    std::reverse(arguments.begin(), arguments.end());  // CLI11 takes them last first
    app.parse(arguments);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
    std::cerr << kProgram << ": " << ParserErrorText(e) << "\nUse " << kProgram << " --help para ver as opções.\n";
    return kExitUnchanged;
  }

  if (line.rowsPerBlock < 1) {
    std::cerr << kProgram << ": --lote: o bloco tem ao menos 1 linha\nUse " << kProgram
              << " --help para ver as opções.\n";
    return kExitUnchanged;
  }
  if (line.rowsPerBlock > ImportSettings::kMostRowsPerBlock) {
    std::cerr << kProgram << ": --lote: o bloco tem no máximo " << ImportSettings::kMostRowsPerBlock
              << " linhas (blocos maiores custam ao servidor mais do que economizam)\nUse " << kProgram
              << " --help para ver as opções.\n";
    return kExitUnchanged;
  }

  if (!line.earlierReport.empty() && !line.check) {
    std::cerr << kProgram << ": --anterior só vale com --conferir\nUse " << kProgram << " --help para ver as opções.\n";
    return 2;
  }
  ImportSettings settings = ImportSettings::FromEnvironment(tarvo::console::ProgramFolder());
  settings.dryRun = line.dryRun;
  settings.check = line.check;
  if (!line.earlierReport.empty()) {
    // The report tells what the database held before its run.
    std::ifstream in(PathFromText(line.earlierReport), std::ios::binary);
    const nlohmann::json earlier = nlohmann::json::parse(in, nullptr, false);
    settings.checkBefore = earlier.is_discarded() ? TargetContents{} : ContentsBeforeIn(earlier);
    if (!settings.checkBefore.Known()) {
      std::cerr << kProgram << ": " << line.earlierReport
                << " não é o resumo de uma importação que diz o que o banco de dados tinha antes dela\n";
      return 4;
    }
  }
  if (!line.codePage.empty()) settings.codePage = line.codePage;
  settings.rowsPerBlock = line.rowsPerBlock;
  settings.fullDetails = true;  // the output scrolls: every product left out and every text cut
  // --banco over VALDRIM_BANCO (which FromEnvironment read).
  if (!line.database.empty()) settings.NameDatabase(line.database);
  if (!line.backup.empty()) {
    // Written by the server: a relative path must not depend on the server's folder either.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(PathFromText(line.backup), error);
    settings.backupFile = error ? line.backup : PathText(absolute);
  }
  const std::string database = settings.DatabaseFile();

  // A backup replaces nothing: checked before anything connects.
  if (!settings.backupFile.empty()) {
    if (const auto refusal =
            tarvo::console::ReportFile::BackupRefusal(settings.backupFile, database, line.folder, line.report)) {
      std::cerr << kProgram << ": " << *refusal << "\n";
      return kExitUnchanged;
    }
  }

  // The report's file is checked and made before the run, so that a run never ends without the
  // report that a script waits for, and never writes it over what is no report.
  std::unique_ptr<tarvo::console::ReportFile> report;
  if (!line.report.empty()) {
    if (const auto refusal = tarvo::console::ReportFile::Refusal(line.report, database, line.folder)) {
      std::cerr << kProgram << ": " << *refusal << "\n";
      return kExitUnchanged;
    }
    std::string problem;
    report = tarvo::console::ReportFile::Open(line.report, problem);
    if (!report) {
      std::cerr << kProgram << ": não foi possível criar o resumo " << line.report << ": " << problem << "\n";
      return kExitUnchanged;
    }
  }
  // Beside a report that is a file, the spreadsheet of what was left out or cut, checked and
  // made before the run as the report is.
  std::unique_ptr<tarvo::console::ReportFile> sheet;
  const std::string sheetPath = report && !report->Temporary().empty() ? RejectSheetPath(line.report) : "";
  if (!sheetPath.empty()) {
    if (const auto refusal = tarvo::console::ReportFile::Refusal(sheetPath, database, line.folder)) {
      std::cerr << kProgram << ": " << *refusal << "\n";
      return kExitUnchanged;
    }
    std::string problem;
    sheet = tarvo::console::ReportFile::Open(sheetPath, problem, false);
    if (!sheet) {
      std::cerr << kProgram << ": não foi possível criar a planilha " << sheetPath << ": " << problem << "\n";
      return kExitUnchanged;
    }
  }

  const bool terminal = tarvo::console::IsTerminal(StandardStream::Output);
  tarvo::console::ConsoleView view(line.folder, std::cout, std::cerr, terminal,
                                   tarvo::console::IsTerminal(StandardStream::Input));
  view.ReportTo(std::move(report), line.report, database);
  if (sheet) view.SheetTo(std::move(sheet), sheetPath);
  if (line.check)
    std::cout << "Conferência: a importação é feita inteira e desfeita no fim, e o banco de dados é comparado com "
                 "ela; nada será gravado no banco de dados.\n"
              << std::flush;
  else if (line.dryRun)
    std::cout << "Simulação: a importação é feita inteira e desfeita no fim; nada será gravado no banco de dados.\n"
              << std::flush;

  ImportRun run(view, settings);
  run.Button1Click();
  // Committed: a failure from here on is that of the report (1); a doubt stays a doubt.
  if (DatabaseChanged(run.Summary())) failedStatus = kExitReportLost;
  else if (run.Summary().outcome == RunOutcome::InDoubt) failedStatus = kExitInDoubt;
  view.Finish();
  return view.ExitStatus();
}

}  // namespace

int main(int argc, char** argv) {
  int failedStatus = kUnexpectedErrorStatus;
  try {
    return ConsoleMain(argc, argv, failedStatus);
  } catch (const std::exception& e) {
    std::cerr << kProgram << ": " << UnexpectedErrorText(e.what()) << std::endl;
  } catch (...) {
    std::cerr << kProgram << ": " << UnexpectedErrorText(nullptr) << std::endl;
  }
  return failedStatus;
}
