/*
 * Builds the Portuguese texts the operator reads about a run from its RunSummary: the success
 * message, the detailed summary, and the messages for interruption, lost connections and checks.
 * The functions change no state and only return strings, so the caller decides which one suits the
 * outcome. Totals come from the counters in the steps, while the individual entries come from
 * separate lists that may be shorter. For a dry run, the success and detail texts switch to
 * conditional wording, so they do not claim that anything was written.
 */
#include "import/RunSummary.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "convert/Currency.h"

namespace tarvo {

namespace {

const char* const kSucesso = "Importação realizada com sucesso!!!";
const char* const kSimulacao = "Simulação da importação concluída com sucesso!!!\nNada foi gravado no banco de dados.";

// Database errors span several lines; one product per line reads better in the details.
std::string OneLine(const std::string& text) {
  // A run of line breaks becomes a single space, because a break adds one only when the line does
  // not already end in a space: "a\r\nb" gives "a b". Breaks at the start add nothing, and spaces
  // left at the end are removed below.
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
  // to_chars ignores the locale and always writes a point, which is why the separator is replaced
  // afterwards: 12.34 becomes "12.3", then "12,3" where the system uses a comma. A number too long
  // for the buffer is reported as an error and shown as "?".
  const auto [end, error] = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 1);
  if (error != std::errc()) return "?";
  std::string shown(text, end);
  std::replace(shown.begin(), shown.end(), '.', SystemDecimalSeparator());
  return shown;
}

}  // namespace

// Sums the steps' counters instead of taking the size of cutTexts, so the total does not depend on
// how many entries that list holds.
std::int64_t CutTextCount(const RunSummary& summary) {
  std::int64_t count = 0;
  for (const StepSummary& step : summary.steps) count += step.cut;
  return count;
}

// SummaryDetails subtracts the size of oddTexts from this total to tell how many texts were
// counted but not listed.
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

// Gives one line per table whose page the operator chose, with the suggested page and the one the
// file would have led to. The result is empty when there is none, so callers can append it without
// a test.
std::string CodePageChoiceLines(const RunSummary& summary) {
  std::string lines;
  for (const TableCodePage& t : summary.codePages) {
    if (t.by != TableCodePage::By::Operator) continue;
    lines += t.table + ": lido como " + t.page + ", escolhido na pergunta (" + t.suggested +
             " sugerida; seria lido como " + t.filePage + ").\n";
  }
  return lines;
}

// Starts with the fixed message and adds a line only for counts that are not zero. With 2 products
// dropped in a real import, the added line is "2 produto(s) não importado(s).".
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

// With everything false, the lists of dropped products and cut texts stop at kListedInDetails
// entries and end with a pointer to the report and its spreadsheet; with true they are complete.
std::string SummaryDetails(const RunSummary& summary, bool everything) {
  // SIZE_MAX as the limit means no list is ever longer than it, so the closing line is not added
  // when everything is asked for. That line may therefore subtract kListedInDetails without going
  // below zero: a list 3 entries over the limit says "... e mais 3".
  const std::size_t listed = everything ? SIZE_MAX : kListedInDetails;
  const auto more = [](std::size_t count) {
    return "... e mais " + std::to_string(count - kListedInDetails) +
           ": veja o relatório desta execução e a planilha ao lado dele, que listam todos\n";
  };
  const bool dry = summary.dryRun;
  std::string text = dry ? "Resumo da simulação (nada foi gravado no banco de dados)\n" : "Resumo da importação\n";
  if (!summary.backupFile.empty())
    text += "Cópia de segurança do banco de dados, feita antes da importação: " + summary.backupFile + "\n";
  if (summary.backupOpenToOthers)
    text +=
        "Atenção: a cópia de segurança pode ser lida por outros usuários deste computador, e ela guarda os dados "
        "pessoais dos clientes (nomes, CPFs, endereços, telefones): deixe-a só para o seu dono (chmod 600 " +
        summary.backupFile + ", como root) ou guarde-a numa pasta que só ele abre.\n";
  for (const StepSummary& step : summary.steps) {
    // Read and written counts are always shown, the others only when not zero. A step with 10
    // read, 9 written and 1 dropped gives "10 lido(s), 9 gravado(s), 1 não importado(s)" and then
    // its seconds.
    text += step.name + ": " + std::to_string(step.read) + " lido(s), " + std::to_string(step.written) +
            (dry ? " seria(m) gravado(s)" : " gravado(s)");
    if (step.dropped != 0)
      text += ", " + std::to_string(step.dropped) + (dry ? " não seria(m) importado(s)" : " não importado(s)");
    if (step.skipped != 0) text += ", " + std::to_string(step.skipped) + " ignorado(s)";
    if (step.discountRows != 0)
      text += ", " + std::to_string(step.discountRows) +
              (dry ? " desconto(s) por subseção seria(m) gravado(s)" : " desconto(s) por subseção gravado(s)");
    if (step.cut != 0)
      text += ", " + std::to_string(step.cut) + (dry ? " texto(s) seria(m) cortado(s)" : " texto(s) cortado(s)");
    if (step.odd != 0) text += ", " + std::to_string(step.odd) + " texto(s) com caracteres estranhos";
    text += ", " + FormatSeconds(step.seconds) + " s\n";
  }
  // The notes come in a second pass, so the step lines above stay together as one block.
  for (const StepSummary& step : summary.steps)
    for (const std::string& note : step.readingNotes) text += note + "\n";
  if (summary.answerLost) {
    text += "\nA resposta da confirmação não chegou (a conexão com o servidor caiu). ";
    // The verdict comes from comparing the database after reconnecting; None here means that the
    // server could not be reached again, so nothing is said about what was stored.
    switch (summary.foundAfterLostAnswer) {
      case CheckVerdict::ImportInFull:
        text += "O programa falou de novo com o servidor e conferiu: a importação está gravada inteira.\n";
        break;
      case CheckVerdict::AsBefore:
        text += "O programa falou de novo com o servidor e conferiu: o banco de dados está como antes.\n";
        break;
      case CheckVerdict::SomethingElse:
        text +=
            "O programa falou de novo com o servidor e conferiu: o banco de dados não está como antes nem tem a "
            "importação inteira.\n";
        break;
      case CheckVerdict::None:
        text += "O programa não conseguiu falar de novo com o servidor.\n";
        break;
    }
    for (const auto& [generator, value] : summary.generatorsPutBack)
      text += "Gerador corrigido: " + generator + " = " + std::to_string(value) + "\n";
  }
  // Makes the heading appear once, just before the first lagging generator, and not at all when
  // none lags. The values are those from before the import, not the ones set by it.
  bool lagTold = false;
  for (const GeneratorState& g : summary.before.generators) {
    if (!g.Lags()) continue;
    if (!lagTold) text += "\nGeradores abaixo da maior chave da sua tabela antes da importação:\n";
    lagTold = true;
    text += g.generator + " = " + std::to_string(g.value) + ", maior " + g.table +
            ".CODIGO = " + std::to_string(g.largestKey) + "\n";
  }
  text += CodePageChoiceLines(summary);
  if (!summary.generators.empty()) {
    text += dry ? "\nGeradores (valores que seriam gravados):\n" : "\nGeradores:\n";
    for (const auto& [generator, value] : summary.generators) text += generator + " = " + std::to_string(value) + "\n";
  }
  if (!summary.droppedProducts.empty()) {
    text += dry ? "\nProdutos que não seriam importados:\n" : "\nProdutos não importados:\n";
    const std::vector<DroppedProduct>& dropped = summary.droppedProducts;
    // The reason is preferred when there is one; otherwise the raw database error is used,
    // flattened by OneLine so that each product keeps to one line.
    for (std::size_t i = 0; i < dropped.size() && i < listed; ++i)
      text +=
          dropped[i].codigo + ": " + (dropped[i].reason.empty() ? OneLine(dropped[i].error) : dropped[i].reason) + "\n";
    if (dropped.size() > listed) text += more(dropped.size());
  }
  if (const std::int64_t cut = CutTextCount(summary); cut != 0) {
    text += dry ? "\nTextos que seriam cortados (tabela, código, coluna: caracteres do texto -> gravados):\n"
                : "\nTextos cortados (tabela, código, coluna: caracteres do texto -> gravados):\n";
    const std::vector<CutText>& cuts = summary.cutTexts;
    for (std::size_t i = 0; i < cuts.size() && i < listed; ++i)
      text += cuts[i].table + " " + cuts[i].key + " " + cuts[i].column + ": " + std::to_string(cuts[i].length) +
              " -> " + std::to_string(cuts[i].kept) + "\n";
    if (cuts.size() > listed) text += more(cuts.size());
  }
  if (const std::int64_t odd = OddTextCount(summary); odd != 0) {
    text += "\nTextos com caracteres que não se usam em português (arquivo, registro, campo: texto lido):\n";
    for (const OddText& o : summary.oddTexts)
      text += o.table + " " + std::to_string(o.record) + " " + o.field + ": " + o.text + "\n";
    // This list is not cut by the limit above: all held entries are printed, and only those
    // counted but not held are summed up. With 25 counted and 20 held, the line says "... e mais
    // 5".
    if (odd > static_cast<std::int64_t>(summary.oddTexts.size()))
      text += "... e mais " + std::to_string(odd - static_cast<std::int64_t>(summary.oddTexts.size())) + "\n";
    text += CodePageHint() + "\n";
  }
  return text;
}

std::string InterruptedText(const RunSummary& summary) {
  if (summary.dryRun) return "Simulação interrompida!!!\nNada foi gravado no banco de dados.";
  return "Importação interrompida!!!\nNada foi alterado no banco de dados.";
}

namespace {

// Has no closing punctuation because the three messages that start with it each continue the
// sentence.
const char* const kRespostaPerdida = "A conexão com o servidor caiu enquanto a importação era confirmada";

// Where a re-run is advised: the discount rows are added next to those already there.
const char* const kDescontosDobram =
    "Não execute a importação de novo sem conferir: se ela foi gravada, uma nova importação grava outra vez as "
    "linhas de desconto dos convênios ao lado das que já estão em descontoconveniosubsecao (essa tabela nunca é "
    "esvaziada), e elas ficam em dobro.";

}  // namespace

// checkCommand is inserted as given, on a line of its own, so the caller must pass the complete
// command the operator has to type. The warning about doubled discount rows closes the text
// because the import may already be stored.
std::string InDoubtText(const RunSummary& summary, const std::string& checkCommand) {
  (void)summary;
  return std::string(kRespostaPerdida) +
         " e o programa não conseguiu falar com ele de novo: não foi possível saber se a importação foi "
         "gravada!!!\nQuando o servidor voltar, confira o banco de dados com o comando\n  " +
         checkCommand +
         "\nque lê as tabelas do TARVO e o banco de dados sem alterar nada e diz se o banco tem esta importação "
         "inteira (com --anterior e o relatório desta execução, diz também se ele está como antes). O banco de "
         "dados nunca fica com uma parte da importação. " +
         kDescontosDobram;
}

// For a lost answer after which the database was found as before. It advises a new import without
// the warning about doubled discounts, since no discount rows were stored.
std::string NotWrittenText() {
  return std::string(kRespostaPerdida) +
         ": a importação não foi gravada!!!\nO programa falou de novo com o servidor e conferiu o banco de dados: "
         "ele está como antes da importação (os geradores também). Verifique a rede e o servidor e execute a "
         "importação de novo. Nada foi alterado no banco de dados.";
}

// The text states that no generator is below its table's largest key, so the caller must have made
// sure of that before showing it.
std::string NeitherText(const std::string& checkCommand) {
  return std::string(kRespostaPerdida) +
         ", e o banco de dados, conferido depois, não tem nem esta importação inteira nem o que tinha antes: "
         "outro programa pode tê-lo alterado!!!\nNenhum gerador ficou abaixo da maior chave da sua tabela. Confira o "
         "banco de dados com o comando\n  " +
         checkCommand + "\nou volte a cópia de segurança. " + kDescontosDobram;
}

// States outright that nothing was changed, so it fits only a connection lost where that is
// certain; a loss while the commit was being confirmed needs one of the texts above.
std::string ConnectionLostText() {
  return "A conexão com o servidor do banco de dados caiu!!!\nVerifique se o servidor Firebird está funcionando e se "
         "a rede até ele está ligada, e execute a importação de novo. Nada foi alterado no banco de dados.";
}

// Returns an empty text when the check reached no verdict, so the caller needs another message for
// that case. Without an earlier report there is nothing to compare the old state with, and the
// SomethingElse text then tells the operator how to supply one.
std::string CheckText(const RunSummary& summary) {
  switch (summary.check) {
    case CheckVerdict::ImportInFull:
      return "O banco de dados tem a importação destas tabelas inteira.";
    case CheckVerdict::AsBefore:
      return "O banco de dados está como antes da importação do relatório: ela não foi gravada, e pode ser feita "
             "de novo.";
    case CheckVerdict::SomethingElse:
      return "O banco de dados não tem a importação destas tabelas inteira" +
             std::string(summary.checkedWithReport ? " nem o que tinha antes da importação do relatório."
                                                   : " (com --anterior e o relatório da importação, diz também se ele "
                                                     "está como antes dela).");
    case CheckVerdict::None:
      break;
  }
  return {};
}

// Success and doubt are the two outcomes that rule out a repeat, because the discount rows may
// already be stored and would be added again. A successful dry run also gives false, as only the
// outcome is looked at.
bool MayRunAgain(const RunSummary& summary) {
  return summary.outcome != RunOutcome::Succeeded && summary.outcome != RunOutcome::InDoubt;
}

std::string UnexpectedErrorText(const char* what) {
  std::string text = "O programa parou por um erro inesperado!!!";
  // The pointer is tested before it is read, so a null or empty message leaves just the first
  // line.
  if (what && *what) {
    text += '\n';
    text += OneLine(what);
  }
  return text;
}

}  // namespace tarvo
