#include "FbClient.h"

#include <deque>
#include <optional>
#include <string_view>

#include "DynamicLibrary.h"
#include "FbClientHooks.h"
#include "convert/Latin1.h"
#include "firebird/TargetError.h"

namespace tarvo::firebird {
namespace {

template <typename F>
bool Resolve(void* lib, const char* name, F& fn) {
  fn = reinterpret_cast<F>(LibrarySymbol(lib, name));
  return fn != nullptr;
}

std::optional<FbClient> LoadFrom(const std::vector<std::string>& names) {
  for (const auto& name : names) {
    void* lib = OpenLibrary(name);
    if (!lib) continue;
    // The library stays loaded for the life of the process: statements and attachments of
    // other objects may still refer to it at exit.
    FbClient c{};
    bool ok =
        Resolve(lib, "isc_attach_database", c.attach_database) &&
        Resolve(lib, "isc_detach_database", c.detach_database) &&
        Resolve(lib, "isc_start_transaction", c.start_transaction) &&
        Resolve(lib, "isc_commit_retaining", c.commit_retaining) &&
        Resolve(lib, "isc_commit_transaction", c.commit_transaction) &&
        Resolve(lib, "isc_rollback_transaction", c.rollback_transaction) &&
        Resolve(lib, "isc_rollback_retaining", c.rollback_retaining) &&
        Resolve(lib, "isc_dsql_allocate_statement", c.dsql_allocate_statement) &&
        Resolve(lib, "isc_dsql_prepare", c.dsql_prepare) && Resolve(lib, "isc_dsql_describe", c.dsql_describe) &&
        Resolve(lib, "isc_dsql_describe_bind", c.dsql_describe_bind) &&
        Resolve(lib, "isc_dsql_sql_info", c.dsql_sql_info) && Resolve(lib, "isc_dsql_execute", c.dsql_execute) &&
        Resolve(lib, "isc_dsql_execute2", c.dsql_execute2) && Resolve(lib, "isc_dsql_fetch", c.dsql_fetch) &&
        Resolve(lib, "isc_dsql_free_statement", c.dsql_free_statement) &&
        Resolve(lib, "isc_dsql_execute_immediate", c.dsql_execute_immediate) &&
        Resolve(lib, "fb_cancel_operation", c.cancel_operation) && Resolve(lib, "fb_interpret", c.interpret) &&
        Resolve(lib, "isc_sqlcode", c.sqlcode) && Resolve(lib, "isc_vax_integer", c.vax_integer) &&
        Resolve(lib, "isc_service_attach", c.service_attach) && Resolve(lib, "isc_service_start", c.service_start) &&
        Resolve(lib, "isc_service_query", c.service_query) && Resolve(lib, "isc_service_detach", c.service_detach);
    if (ok) return c;
  }
  return std::nullopt;
}

std::vector<std::string>& NamesOverride() {
  static std::vector<std::string> names;
  return names;
}

// The default library's table once it is loaded; every request of a run asks for it.
FbClient* defaultClient = nullptr;

FbClient& LoadedClient() {
  if (defaultClient) return *defaultClient;
  if (!NamesOverride().empty()) {
    static std::optional<FbClient> overridden;
    overridden = LoadFrom(NamesOverride());
    if (!overridden)
      throw ClientLibraryMissing(kClientLibraryMissing, ClientLibrarySearchReport(), ClientLibraryMissingAdvice());
    return *overridden;
  }
  static std::optional<FbClient> loaded;
  if (!loaded) {
    std::vector<std::string> names;
    for (const char* const* n = DefaultClientLibraryNames(); *n; ++n) names.emplace_back(*n);
    loaded = LoadFrom(names);
    if (!loaded)
      throw ClientLibraryMissing(kClientLibraryMissing, ClientLibrarySearchReport(), ClientLibraryMissingAdvice());
  }
  defaultClient = &*loaded;
  return *loaded;
}

}  // namespace

const FbClient& Client() { return LoadedClient(); }

}  // namespace tarvo::firebird

void tarvo::LoadClientLibrary() { tarvo::firebird::LoadedClient(); }

namespace tarvo::firebird {

FbClient& ClientTableForMeasuring() { return LoadedClient(); }

void SetClientLibraryNamesForTesting(std::vector<std::string> names) {
  NamesOverride() = std::move(names);
  defaultClient = nullptr;
}

namespace {

// A copy of a status vector whose texts are all UTF-8, kept in `texts`. The texts of a status
// vector come in two character sets: what the engine says about the attachment's data (a key
// value, a table, column or constraint name) comes in the connection's character set,
// ISO8859_1; what the client library says on its own, and the database file's name, which
// the connection gives in UTF-8, come in UTF-8. A text that is well-formed UTF-8 is taken as
// UTF-8, any other as ISO8859_1 (see IsUtf8).
std::vector<ISC_STATUS> WithUtf8Texts(const ISC_STATUS* status, std::deque<std::string>& texts) {
  std::vector<ISC_STATUS> out;
  const auto text = [&](std::string_view bytes) {
    texts.push_back(IsUtf8(bytes) ? std::string(bytes) : Latin1ToUtf8(bytes));
    return reinterpret_cast<ISC_STATUS>(texts.back().c_str());
  };
  for (const ISC_STATUS* p = status; *p != isc_arg_end;) {
    const ISC_STATUS kind = *p++;
    switch (kind) {
      case isc_arg_cstring: {
        const auto length = static_cast<std::size_t>(*p++);
        const char* bytes = reinterpret_cast<const char*>(*p++);
        out.push_back(isc_arg_string);
        out.push_back(text(std::string_view(bytes, length)));
        break;
      }
      case isc_arg_string:
      case isc_arg_interpreted:
      case isc_arg_sql_state: {
        const char* bytes = reinterpret_cast<const char*>(*p++);
        out.push_back(kind);
        out.push_back(text(bytes ? std::string_view(bytes) : std::string_view()));
        break;
      }
      default:
        out.push_back(kind);
        out.push_back(*p++);
        break;
    }
  }
  out.push_back(isc_arg_end);
  return out;
}

}  // namespace

std::string StatusMessage(const ISC_STATUS* status) {
  std::string msg = "ISC ERROR CODE:" + std::to_string(status[1]) + "\n\nISC ERROR MESSAGE:\n";
  const FbClient& c = Client();
  std::deque<std::string> texts;
  const std::vector<ISC_STATUS> utf8 = WithUtf8Texts(status, texts);
  const ISC_STATUS* p = utf8.data();
  char line[1024];
  std::string previous;
  bool first = true;
  while (c.interpret(line, sizeof line, &p) > 0) {
    std::string text(line);
    if (!first && text == previous) continue;
    msg += text;
    msg += '\n';
    previous = std::move(text);
    first = false;
  }
  return msg;
}

void CheckStatus(const ISC_STATUS* status) {
  if (status[0] == 1 && status[1] != 0) {
    const FbClient& c = Client();
    std::vector<long> codes;
    for (const ISC_STATUS* p = status; *p != isc_arg_end; p += 2) {
      if (*p == isc_arg_gds) codes.push_back(static_cast<long>(p[1]));
      if (*p == isc_arg_cstring) ++p;  // a length before the text
    }
    DatabaseError::Throw(StatusMessage(status), static_cast<long>(c.sqlcode(status)), std::move(codes));
  }
}

}  // namespace tarvo::firebird
