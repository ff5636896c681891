#include "import/RejectSheet.h"

#include <algorithm>
#include <cctype>

namespace tarvo {

namespace {

// A field as the spreadsheet reads it back: in quotes (inner ones doubled) when it holds the
// separator, a quote or a line break. A text that a spreadsheet would take for a formula
// (starting with =, +, -, @ or a control character) gets an apostrophe in front, which the
// spreadsheet shows as text: a store's data must never run as a formula on the technician's
// machine.
std::string Field(const std::string& text) {
  std::string field = text;
  if (!field.empty() && (field[0] == '=' || field[0] == '+' || field[0] == '-' || field[0] == '@' ||
                         static_cast<unsigned char>(field[0]) < 0x20))
    field.insert(0, 1, '\'');
  if (field.find_first_of(";\"\r\n") == std::string::npos) return field;
  std::string quoted = "\"";
  for (const char c : field) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

void Line(std::string& sheet, std::initializer_list<std::string> fields) {
  bool first = true;
  for (const std::string& f : fields) {
    if (!first) sheet += ';';
    sheet += Field(f);
    first = false;
  }
  sheet += "\r\n";
}

}  // namespace

std::string RejectSheetText(const RunSummary& summary) {
  std::string sheet = "\xEF\xBB\xBF";
  Line(sheet, {"Tabela", "Código", "Nome", "Coluna", "Motivo", "Texto lido", "Texto gravado"});
  const char* const leftOut = summary.dryRun ? "não seria importado: " : "não importado: ";
  for (const DroppedProduct& p : summary.droppedProducts)
    Line(sheet, {"PRODUTOS", p.codigo, p.name, "", leftOut + (p.reason.empty() ? p.error : p.reason), "", ""});
  const char* const cut =
      summary.dryRun ? "texto que seria cortado: a coluna guarda " : "texto cortado: a coluna guarda ";
  for (const CutText& c : summary.cutTexts)
    Line(sheet, {c.table, c.key, c.name, c.column,
                 cut + std::to_string(c.kept) + " dos " + std::to_string(c.length) + " caracteres", c.read, c.stored});
  return sheet;
}

std::string RejectSheetPath(const std::string& reportPath) {
  std::string ending = reportPath.size() >= 5 ? reportPath.substr(reportPath.size() - 5) : std::string();
  std::transform(ending.begin(), ending.end(), ending.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ending == ".json") return reportPath.substr(0, reportPath.size() - 5) + ".csv";
  return reportPath + ".csv";
}

std::string RejectSheetLine(const std::string& shownPath) {
  return "Planilha dos produtos não importados e dos textos cortados: " + shownPath;
}

}  // namespace tarvo
