#include "firebird/FbClient.h"

#include <optional>

#include "firebird/DynamicLibrary.h"
#include "firebird/FbClientHooks.h"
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
    bool ok = Resolve(lib, "isc_attach_database", c.attach_database) &&
              Resolve(lib, "isc_detach_database", c.detach_database) &&
              Resolve(lib, "isc_start_transaction", c.start_transaction) &&
              Resolve(lib, "isc_commit_retaining", c.commit_retaining) &&
              Resolve(lib, "isc_commit_transaction", c.commit_transaction) &&
              Resolve(lib, "isc_rollback_transaction", c.rollback_transaction) &&
              Resolve(lib, "isc_dsql_allocate_statement", c.dsql_allocate_statement) &&
              Resolve(lib, "isc_dsql_prepare", c.dsql_prepare) &&
              Resolve(lib, "isc_dsql_describe", c.dsql_describe) &&
              Resolve(lib, "isc_dsql_describe_bind", c.dsql_describe_bind) &&
              Resolve(lib, "isc_dsql_sql_info", c.dsql_sql_info) &&
              Resolve(lib, "isc_dsql_execute", c.dsql_execute) &&
              Resolve(lib, "isc_dsql_execute2", c.dsql_execute2) &&
              Resolve(lib, "isc_dsql_fetch", c.dsql_fetch) &&
              Resolve(lib, "isc_dsql_free_statement", c.dsql_free_statement) &&
              Resolve(lib, "fb_interpret", c.interpret) &&
              Resolve(lib, "isc_sqlcode", c.sqlcode) &&
              Resolve(lib, "isc_vax_integer", c.vax_integer);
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
    if (!overridden) throw TargetError(kClientLibraryMissing);
    return *overridden;
  }
  static std::optional<FbClient> loaded;
  if (!loaded) {
    std::vector<std::string> names;
    for (const char* const* n = DefaultClientLibraryNames(); *n; ++n) names.emplace_back(*n);
    loaded = LoadFrom(names);
    if (!loaded) throw TargetError(kClientLibraryMissing);
  }
  defaultClient = &*loaded;
  return *loaded;
}

}  // namespace

const FbClient& Client() { return LoadedClient(); }

FbClient& ClientTableForMeasuring() { return LoadedClient(); }

void SetClientLibraryNamesForTesting(std::vector<std::string> names) {
  NamesOverride() = std::move(names);
  defaultClient = nullptr;
}

std::string StatusMessage(const ISC_STATUS* status) {
  std::string msg = "ISC ERROR CODE:" + std::to_string(status[1]) + "\n\nISC ERROR MESSAGE:\n";
  const FbClient& c = Client();
  const ISC_STATUS* p = status;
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
    throw DatabaseError(StatusMessage(status), static_cast<long>(status[1]),
                        static_cast<long>(c.sqlcode(status)));
  }
}

}  // namespace tarvo::firebird
