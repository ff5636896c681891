// The failures a record can meet and a connect that found no server, in the operator's words:
// by the engine's names of its error codes and by the kinds of the layers' own failures.
#include "firebird/RefusalReason.h"
#include "firebird/NoServer.h"

#include <ibase.h>

#include <string_view>

#include "convert/ConvertError.h"
#include "firebird/TargetError.h"

namespace tarvo {

namespace {

struct CodeReason {
  long code;
  const char* reason;
};

// The database's refusals of a row, the most telling first: an arithmetic exception comes with
// the code that says which (a text too long, a number out of range) after it.
const CodeReason kReasons[] = {
    {isc_unique_key_violation, "código repetido: já existe um registro com este código"},
    {isc_no_dup, "código repetido: já existe um registro com este código"},
    {isc_foreign_key, "refere-se a um registro que não existe no banco de dados"},
    {isc_check_constraint, "um valor que uma regra (CHECK) do banco de dados recusa"},
    {isc_string_truncation, "um texto longo demais para a sua coluna"},
    {isc_numeric_out_of_range, "um número grande demais para a sua coluna"},
    {isc_exception_integer_overflow, "um número grande demais para a sua coluna"},
    {isc_exception_float_overflow, "um número grande demais para a sua coluna"},
    {isc_convert_error, "um valor que não é um número"},
    {isc_malformed_string, "um texto com caracteres que o banco de dados não aceita"},
    {isc_transliteration_failed, "um texto com caracteres que o banco de dados não aceita"},
    {isc_not_valid, "um valor que a sua coluna recusa (vazio onde é obrigatório, ou fora do que ela admite)"},
    {isc_not_valid_for_var, "um valor que a sua coluna recusa (vazio onde é obrigatório, ou fora do que ela admite)"},
    {isc_except, "recusado por um gatilho do banco de dados"},
    {isc_except2, "recusado por um gatilho do banco de dados"},
    {isc_integ_fail, "recusado por um gatilho do banco de dados"},
    {isc_read_only_field, "uma coluna que não pode ser gravada"},
    {isc_arith_except, "um valor que não cabe na sua coluna"},
};

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The value a "'X' is not a valid ..." message names.
std::string QuotedValue(std::string_view message) {
  const std::size_t end = message.rfind("' is not a valid ");
  if (message.empty() || message.front() != '\'' || end == std::string_view::npos) return {};
  return std::string(message.substr(1, end - 1));
}

// The refusals of the layers' own rules, which speak the client's language.
std::string RuleReason(std::string_view message) {
  if (Contains(message, "' is not a valid integer value")) {
    const std::string value = QuotedValue(message);
    if (value.empty()) return "um valor vazio onde é preciso um número inteiro";
    return "um valor que não é um número inteiro ('" + value + "')";
  }
  if (Contains(message, "' is not a valid floating point value")) {
    const std::string value = QuotedValue(message);
    if (value.empty()) return "um valor vazio onde é preciso um número";
    return "um valor que não é um número ('" + value + "')";
  }
  if (Contains(message, "overflow") || Contains(message, "out of range"))
    return "um número grande demais para a sua coluna";
  if (Contains(message, "Invalid floating point operation")) return "um preço ou uma margem que não cabe num valor";
  if (const std::size_t at = message.rfind(" is a required field"); at != std::string_view::npos)
    return "falta o valor da coluna " + std::string(message.substr(0, at)) + ", que é obrigatória";
  if (Contains(message, "Record was not inserted"))
    return "o banco de dados não gravou o registro (um gatilho o descartou)";
  if (Contains(message, "Multiple records inserted"))
    return "o banco de dados gravou mais de uma linha para o registro";
  return {};
}

}  // namespace

std::string RefusalReason(const std::exception& e) {
  if (const auto* database = dynamic_cast<const DatabaseError*>(&e)) {
    for (const CodeReason& r : kReasons)
      if (database->Has(r.code)) return r.reason;
    return "recusado pelo banco de dados";
  }
  if (dynamic_cast<const ConvertError*>(&e) || dynamic_cast<const TargetError*>(&e)) {
    if (std::string reason = RuleReason(e.what()); !reason.empty()) return reason;
  }
  // A failure that speaks for itself (a source field that cannot be read says so in Portuguese).
  std::string text = e.what();
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

bool NoServerAnswered(const std::exception& e) {
  const auto* database = dynamic_cast<const DatabaseError*>(&e);
  return database && database->Has(isc_network_error);
}

}  // namespace tarvo
