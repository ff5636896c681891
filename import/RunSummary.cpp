#include "import/RunSummary.h"

#include <algorithm>
#include <charconv>

#include "convert/Currency.h"

namespace tarvo {

namespace {

const char* const kSucesso = "Importação realizada com sucesso!!!";
const char* const kSimulacao = "Simulação da importação concluída com sucesso!!!\nNada foi gravado no banco de dados.";

// Database errors span several lines; one product per line reads better in the details.
std::string OneLine(const std::string& text) {
  std::string line;
  for (const char c : text) {
    if (c == '\r' || c == '\n') {
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else {
      line += c;
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// Tenths of a second, with the system's decimal separator as every number the operator reads.
std::string FormatSeconds(double seconds) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 1);
  if (error != std::errc()) return "?";
  std::string shown(text, end);
  std::replace(shown.begin(), shown.end(), '.', SystemDecimalSeparator());
  return shown;
}

}  // namespace

std::int64_t CutTextCount(const RunSummary& summary) {
  std::int64_t count = 0;
  for (const StepSummary& step : summary.steps) count += step.cut;
  return count;
}

std::int64_t OddTextCount(const RunSummary& summary) {
  std::int64_t count = 0;
  for (const StepSummary& step : summary.steps) count += step.odd;
  return count;
}

std::string CodePageHint() {
  return std::string(
             "Se os acentos estão trocados, as tabelas não estão na página de código CP850: indique a certa "
             "(CP1252 para tabelas gravadas por programas do Windows, UTF-8 para as de programas novos) "
             "com a opção --pagina-de-codigo do importacao-tarvo ou com a variável de ambiente ") +
         kCodePageVariable + " (também para a janela), e importe de novo.";
}

std::string CodePageGuessLines(const RunSummary& summary) {
  std::string lines;
  for (const StepSummary& step : summary.steps)
    if (!step.codePageGuess.empty())
      lines += step.table + ": os textos parecem estar em " + step.codePageGuess + " (foram lidos como " +
               step.codePageRead + ").\n";
  return lines;
}

std::string SuccessText(const RunSummary& summary) {
  const bool dry = summary.dryRun;
  std::string text = dry ? kSimulacao : kSucesso;
  // Each line is appended piece by piece: GCC 12 takes a chain of temporaries that starts with a
  // literal ("\n" + ...) for overlapping copies in a Release build (-Wrestrict).
  const auto line = [&text](std::int64_t count, const char* what) {
    text += '\n';
    text += std::to_string(count);
    text += what;
  };
  if (!summary.droppedProducts.empty())
    line(static_cast<std::int64_t>(summary.droppedProducts.size()),
         dry ? " produto(s) não seria(m) importado(s)." : " produto(s) não importado(s).");
  if (const std::int64_t cut = CutTextCount(summary); cut != 0)
    line(cut, dry ? " texto(s) seria(m) cortado(s) para caber na coluna (veja os detalhes)."
                  : " texto(s) cortado(s) para caber na coluna (veja os detalhes).");
  if (const std::int64_t odd = OddTextCount(summary); odd != 0)
    line(odd,
         " texto(s) com caracteres que não se usam em português: a página de código das tabelas pode estar errada "
         "(veja os detalhes).");
  return text;
}

std::string SummaryDetails(const RunSummary& summary) {
  const bool dry = summary.dryRun;
  std::string text = dry ? "Resumo da simulação (nada foi gravado no banco de dados)\n" : "Resumo da importação\n";
  if (!summary.backupFile.empty())
    text += "Cópia de segurança do banco de dados, feita antes da importação: " + summary.backupFile + "\n";
  for (const StepSummary& step : summary.steps) {
    text += step.name + ": " + std::to_string(step.read) + " lido(s), " + std::to_string(step.written) +
            (dry ? " seria(m) gravado(s)" : " gravado(s)");
    if (step.dropped != 0)
      text += ", " + std::to_string(step.dropped) + (dry ? " não seria(m) importado(s)" : " não importado(s)");
    if (step.skipped != 0) text += ", " + std::to_string(step.skipped) + " ignorado(s)";
    if (step.cut != 0)
      text += ", " + std::to_string(step.cut) + (dry ? " texto(s) seria(m) cortado(s)" : " texto(s) cortado(s)");
    if (step.odd != 0) text += ", " + std::to_string(step.odd) + " texto(s) com caracteres estranhos";
    text += ", " + FormatSeconds(step.seconds) + " s\n";
  }
  for (const StepSummary& step : summary.steps)
    for (const std::string& note : step.readingNotes) text += note + "\n";
  if (!summary.generators.empty()) {
    text += dry ? "\nGeradores (valores que seriam gravados):\n" : "\nGeradores:\n";
    for (const auto& [generator, value] : summary.generators) text += generator + " = " + std::to_string(value) + "\n";
  }
  if (!summary.droppedProducts.empty()) {
    text += dry ? "\nProdutos que não seriam importados:\n" : "\nProdutos não importados:\n";
    for (const DroppedProduct& p : summary.droppedProducts) text += p.codigo + ": " + OneLine(p.error) + "\n";
  }
  if (const std::int64_t cut = CutTextCount(summary); cut != 0) {
    text += dry ? "\nTextos que seriam cortados (tabela, código, coluna: caracteres do texto -> gravados):\n"
                : "\nTextos cortados (tabela, código, coluna: caracteres do texto -> gravados):\n";
    for (const CutText& c : summary.cutTexts)
      text += c.table + " " + c.key + " " + c.column + ": " + std::to_string(c.length) + " -> " +
              std::to_string(c.kept) + "\n";
    if (cut > static_cast<std::int64_t>(summary.cutTexts.size()))
      text += "... e mais " + std::to_string(cut - static_cast<std::int64_t>(summary.cutTexts.size())) + "\n";
  }
  if (const std::int64_t odd = OddTextCount(summary); odd != 0) {
    text += "\nTextos com caracteres que não se usam em português (arquivo, registro, campo: texto lido):\n";
    for (const OddText& o : summary.oddTexts)
      text += o.table + " " + std::to_string(o.record) + " " + o.field + ": " + o.text + "\n";
    if (odd > static_cast<std::int64_t>(summary.oddTexts.size()))
      text += "... e mais " + std::to_string(odd - static_cast<std::int64_t>(summary.oddTexts.size())) + "\n";
    text += CodePageGuessLines(summary);
    text += CodePageHint() + "\n";
  }
  return text;
}

std::string InterruptedText(const RunSummary& summary) {
  if (summary.dryRun) return "Simulação interrompida!!!\nNada foi gravado no banco de dados.";
  return "Importação interrompida!!!\nNada foi alterado no banco de dados.";
}

std::string InDoubtText(const RunSummary& summary) {
  std::int64_t clientes = 0;
  for (const StepSummary& step : summary.steps)
    if (step.name == "Clientes") clientes = step.written;
  std::int32_t generator = 0;
  for (const auto& [name, value] : summary.generators)
    if (name == "GEN_CLIENTES_ID") generator = value;
  return "A ligação com o servidor caiu enquanto a importação era confirmada: não foi possível saber se a "
         "importação foi gravada!!!\nPara saber, abra o banco de dados (no isql: SELECT COUNT(*) FROM CLIENTES; e "
         "SELECT GEN_ID(GEN_CLIENTES_ID, 0) FROM RDB$DATABASE;): com " +
         std::to_string(clientes) + " cliente(s) e GEN_CLIENTES_ID = " + std::to_string(generator) +
         ", a importação foi gravada inteira; com os dados de antes, nada foi alterado e a importação pode ser feita "
         "de novo. O banco de dados nunca fica com uma parte da importação.";
}

}  // namespace tarvo
