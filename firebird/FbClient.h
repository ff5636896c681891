#pragma once
// The Firebird client library, loaded when the first connection needs it: a table of the
// isc_* functions the layer calls, resolved by name. ibase.h gives only types and constants.
#include <ibase.h>

#include <string>
#include <vector>

namespace tarvo::firebird {

inline constexpr const char* kClientLibraryMissing = "Firebird/Interbase Client DLL is not installed";

struct FbClient {
  decltype(&::isc_attach_database) attach_database;
  decltype(&::isc_detach_database) detach_database;
  decltype(&::isc_start_transaction) start_transaction;
  decltype(&::isc_commit_retaining) commit_retaining;
  decltype(&::isc_commit_transaction) commit_transaction;
  decltype(&::isc_rollback_transaction) rollback_transaction;
  decltype(&::isc_rollback_retaining) rollback_retaining;
  decltype(&::isc_dsql_allocate_statement) dsql_allocate_statement;
  decltype(&::isc_dsql_prepare) dsql_prepare;
  decltype(&::isc_dsql_describe) dsql_describe;
  decltype(&::isc_dsql_describe_bind) dsql_describe_bind;
  decltype(&::isc_dsql_sql_info) dsql_sql_info;
  decltype(&::isc_dsql_execute) dsql_execute;
  decltype(&::isc_dsql_execute2) dsql_execute2;
  decltype(&::isc_dsql_fetch) dsql_fetch;
  decltype(&::isc_dsql_free_statement) dsql_free_statement;
  decltype(&::isc_dsql_execute_immediate) dsql_execute_immediate;
  // Cancels the request a connection waits on (from another thread), or closes the connection.
  decltype(&::fb_cancel_operation) cancel_operation;
  decltype(&::fb_interpret) interpret;
  decltype(&::isc_sqlcode) sqlcode;
  decltype(&::isc_vax_integer) vax_integer;
  // The services manager, for the backup made before a run empties anything.
  decltype(&::isc_service_attach) service_attach;
  decltype(&::isc_service_start) service_start;
  decltype(&::isc_service_query) service_query;
  decltype(&::isc_service_detach) service_detach;
};

// The loaded client library; loads it on first use. Throws ClientLibraryMissing (message
// kClientLibraryMissing, details: where it was looked for) when no candidate library can be
// loaded or one of the functions is missing.
const FbClient& Client();

// Throws DatabaseError built from a failed status vector; nothing when status shows success.
void CheckStatus(const ISC_STATUS* status);
// The message text of a failed status vector:
//   "ISC ERROR CODE:<n>\n\nISC ERROR MESSAGE:\n<line>\n<line>\n"
// each line of the client library's interpretation ending in "\n", a line equal to the one
// before it left out; in UTF-8, whatever character set the vector's texts came in.
std::string StatusMessage(const ISC_STATUS* status);

}  // namespace tarvo::firebird
