/*
 * Turns a code page verdict on one table into the operator's question, and that question into the
 * message of a run left without an answer. ImportRun's OpenSources builds the question before
 * anything in the target changes, hands it to the view, and passes the same object to the second
 * function when no known page comes back. Nothing is kept between the calls: all they share
 * travels in the CodePageQuestion.
 */
#include "CodePageAsk.h"

#include "import/RunSummary.h"

namespace tarvo {

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// "  como CP860: "Cha Hortel╞ 40g"   como CP850: "Cha Hortelã 40g"" a text.
std::string ReadEachWay(const std::vector<TextReadTwoWays>& texts, const CodePageVerdict& v) {
  std::string lines;
  // Each line carries its own line break, so callers append the next sentence directly, and an
  // empty list adds nothing.
  for (const TextReadTwoWays& t : texts)
    lines += std::string("  como ") + v.inUse + ": " + Quoted(t.inUse) + "   como " + v.suggested + ": " +
             Quoted(t.suggested) + "\n";
  return lines;
}

}  // namespace

CodePageQuestion CodePageQuestionOf(const std::string& fileName, const CodePageVerdict& v) {
  CodePageQuestion q;
  q.table = fileName;
  const std::string suggested = v.suggested ? v.suggested : "";
  // Mixed records have no page that suits them all, so examples of both groups are shown and the
  // text warns that either choice garbles the other group's accents.
  if (v.Mixed()) {
    q.text = "Os registros de " + fileName +
             " parecem estar em duas páginas de código: " + std::to_string(v.recordsSuggested) + " se leem melhor em " +
             suggested + " e " + std::to_string(v.recordsInUse) + " em " + v.inUse +
             ", a página em que seriam lidos.\n" + ReadEachWay(v.examples, v) + ReadEachWay(v.inUseExamples, v) +
             "Qualquer que seja a escolhida, os textos dos outros registros ficarão com os acentos trocados. "
             "Em qual página de código ler a tabela?";
  } else {
    q.text = "Os textos de " + fileName + " parecem estar em " + suggested + ", e não em " + v.inUse +
             ", a página em que seriam lidos:\n" + ReadEachWay(v.examples, v) +
             "Em qual página de código ler a tabela?";
  }
  // The first three counts are of texts, the last two of records.
  q.details = std::to_string(v.differing) + " texto(s) de " + fileName + " se leem de outro modo em " + suggested +
              " e em " + v.inUse + ": " + std::to_string(v.betterSuggested) + " se leem melhor em " + suggested + ", " +
              std::to_string(v.betterInUse) + " em " + v.inUse + ". " + std::to_string(v.recordsSuggested) +
              " registro(s) se leem melhor em " + suggested + ", " + std::to_string(v.recordsInUse) + " em " + v.inUse +
              " (julgados nos primeiros registros da tabela).";
  // OpenSources looks the answer up with CodePageNamed, so the first member stays the bare page
  // name and the wording goes in the second.
  q.choices = {{suggested, "Ler como " + suggested}, {v.inUse, "Ler como " + std::string(v.inUse)}};
  return q;
}

std::string CodePageNotChosenText(const CodePageQuestion& question) {
  std::string text = "A importação não foi feita: falta escolher a página de código de " + question.table + "!!!\n" +
                     question.text + "\n";
  // A choice whose page is CP850 gives "Para ler como CP850: --pagina-de-codigo CP850", followed
  // by the environment variable set to the same name.
  for (const CodePageChoice& choice : question.choices)
    text += "Para ler como " + choice.page + ": --pagina-de-codigo " + choice.page + " (ou " + kCodePageVariable + "=" +
            choice.page + ", também para a janela)\n";
  // This holds because the sources are opened before the run reserves or empties any target table.
  return text + "Nada foi alterado no banco de dados.";
}

}  // namespace tarvo
