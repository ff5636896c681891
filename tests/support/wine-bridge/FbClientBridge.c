/*
 * fbclient.dll for the Windows test programs under Wine: a Wine builtin DLL whose exports
 * forward each client function the Firebird layer resolves to the host's libfbclient.so.2,
 * so that the Windows build talks to the real test server. For the tests only; never packaged.
 *
 * Built with winegcc, which defines _WIN32 and __stdcall as ms_abi: ibase.h's prototypes would
 * be taken for Windows functions there, so this file does not include it. It declares the
 * types it passes (the Win64 and Linux x86-64 layouts agree; tests/firebird/ClientAbiTest.cpp
 * holds both builds to them) and the Linux functions, with the System V calling convention.
 * Each export has its own name here and the client's name in fbclient.spec, so that no call
 * to a Linux function resolves to the export of the same name.
 */
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

typedef intptr_t ISC_STATUS;
typedef int32_t ISC_LONG;
typedef uint32_t FB_API_HANDLE;

#define SYSV __attribute__((sysv_abi))

/* The host's client library. */
extern SYSV ISC_STATUS isc_attach_database(ISC_STATUS*, short, const char*, FB_API_HANDLE*, short, const char*);
extern SYSV ISC_STATUS isc_detach_database(ISC_STATUS*, FB_API_HANDLE*);
extern SYSV ISC_STATUS isc_start_multiple(ISC_STATUS*, FB_API_HANDLE*, short, void*);
extern SYSV ISC_STATUS isc_commit_retaining(ISC_STATUS*, FB_API_HANDLE*);
extern SYSV ISC_STATUS isc_commit_transaction(ISC_STATUS*, FB_API_HANDLE*);
extern SYSV ISC_STATUS isc_rollback_transaction(ISC_STATUS*, FB_API_HANDLE*);
extern SYSV ISC_STATUS isc_rollback_retaining(ISC_STATUS*, FB_API_HANDLE*);
extern SYSV ISC_STATUS isc_dsql_allocate_statement(ISC_STATUS*, FB_API_HANDLE*, FB_API_HANDLE*);
extern SYSV ISC_STATUS isc_dsql_prepare(ISC_STATUS*, FB_API_HANDLE*, FB_API_HANDLE*, unsigned short, const char*,
                                        unsigned short, void*);
extern SYSV ISC_STATUS isc_dsql_describe(ISC_STATUS*, FB_API_HANDLE*, unsigned short, void*);
extern SYSV ISC_STATUS isc_dsql_describe_bind(ISC_STATUS*, FB_API_HANDLE*, unsigned short, void*);
extern SYSV ISC_STATUS isc_dsql_sql_info(ISC_STATUS*, FB_API_HANDLE*, short, const char*, short, char*);
extern SYSV ISC_STATUS isc_dsql_execute(ISC_STATUS*, FB_API_HANDLE*, FB_API_HANDLE*, unsigned short, const void*);
extern SYSV ISC_STATUS isc_dsql_execute2(ISC_STATUS*, FB_API_HANDLE*, FB_API_HANDLE*, unsigned short, const void*,
                                         const void*);
extern SYSV ISC_STATUS isc_dsql_execute_immediate(ISC_STATUS*, FB_API_HANDLE*, FB_API_HANDLE*, unsigned short,
                                                  const char*, unsigned short, const void*);
extern SYSV ISC_STATUS isc_dsql_fetch(ISC_STATUS*, FB_API_HANDLE*, unsigned short, const void*);
extern SYSV ISC_STATUS isc_dsql_free_statement(ISC_STATUS*, FB_API_HANDLE*, unsigned short);
extern SYSV ISC_LONG fb_interpret(char*, unsigned int, const ISC_STATUS**);
extern SYSV ISC_LONG isc_sqlcode(const ISC_STATUS*);
extern SYSV ISC_LONG isc_vax_integer(const char*, short);
extern SYSV ISC_STATUS isc_service_attach(ISC_STATUS*, unsigned short, const char*, FB_API_HANDLE*, unsigned short,
                                          const char*);
extern SYSV ISC_STATUS isc_service_start(ISC_STATUS*, FB_API_HANDLE*, FB_API_HANDLE*, unsigned short, const char*);
extern SYSV ISC_STATUS isc_service_query(ISC_STATUS*, FB_API_HANDLE*, FB_API_HANDLE*, unsigned short, const char*,
                                         unsigned short, const char*, unsigned short, char*);
extern SYSV ISC_STATUS isc_service_detach(ISC_STATUS*, FB_API_HANDLE*);
extern SYSV ISC_STATUS fb_cancel_operation(ISC_STATUS*, FB_API_HANDLE*, unsigned short);

/* One database of isc_start_multiple's list, as the client library reads it. */
struct TransactionElement {
  FB_API_HANDLE* database;
  int tpbLength;
  const char* tpb;
};

/* ---------------------------------------------------------------------------------------- */
/* Drive paths                                                                               */

static int IsDrivePath(const char* text, size_t length) {
  if (length < 3) return 0;
  const char c = text[0];
  return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && text[1] == ':' && (text[2] == '\\' || text[2] == '/');
}

/* Where a drive path ("Z:\...", "C:/...") starts in a connection string: at its start, or
 * right after the server's "host/port:". -1 when there is none. */
static int DrivePathStart(const char* name, size_t length) {
  if (IsDrivePath(name, length)) return 0;
  const char* colon = memchr(name, ':', length);
  if (!colon) return -1;
  const size_t start = (size_t)(colon - name) + 1;
  return IsDrivePath(name + start, length - start) ? (int)start : -1;
}

/* The host's path of a drive path given as UTF-16, in malloc'd UTF-8; NULL when Wine has none.
 * Wine turns only paths whose folders exist: of a missing file in a missing folder (a name
 * the server is to refuse), the folders that are missing keep their names. */
static char* HostPathOfWide(WCHAR* text) {
  char* unixPath = wine_get_unix_file_name(text);
  if (unixPath) {
    char* copy = strdup(unixPath);
    HeapFree(GetProcessHeap(), 0, unixPath);
    return copy;
  }
  WCHAR* separator = NULL;
  for (WCHAR* p = text; *p; ++p)
    if (*p == '\\' || *p == '/') separator = p;
  if (!separator || separator - text < 3) return NULL;
  *separator = 0;
  char* parent = HostPathOfWide(text);
  *separator = '\\';
  if (!parent) return NULL;
  const int leafLength = WideCharToMultiByte(CP_UTF8, 0, separator + 1, -1, NULL, 0, NULL, NULL);
  const size_t parentLength = strlen(parent);
  char* result = leafLength > 0 ? malloc(parentLength + 1 + (size_t)leafLength) : NULL;
  if (result) {
    memcpy(result, parent, parentLength);
    result[parentLength] = '/';
    WideCharToMultiByte(CP_UTF8, 0, separator + 1, -1, result + parentLength + 1, leafLength, NULL, NULL);
  }
  free(parent);
  return result;
}

/* The host's path of a drive path given in UTF-8, in malloc'd UTF-8; NULL when Wine has none. */
static char* HostPath(const char* path, size_t length) {
  const int wide = MultiByteToWideChar(CP_UTF8, 0, path, (int)length, NULL, 0);
  if (wide <= 0) return NULL;
  WCHAR* text = HeapAlloc(GetProcessHeap(), 0, ((size_t)wide + 1) * sizeof(WCHAR));
  if (!text) return NULL;
  MultiByteToWideChar(CP_UTF8, 0, path, (int)length, text, wide);
  text[wide] = 0;
  char* result = HostPathOfWide(text);
  HeapFree(GetProcessHeap(), 0, text);
  return result;
}

/* A connection string with its drive path turned into the host's, in malloc'd memory (length
 * in *outLength); NULL when it has none or it cannot be turned (the name goes as it came). */
static char* HostConnectionString(const char* name, size_t length, size_t* outLength) {
  if (!name) return NULL;
  const int start = DrivePathStart(name, length);
  if (start < 0) return NULL;
  char* path = HostPath(name + start, length - (size_t)start);
  if (!path) return NULL;
  const size_t pathLength = strlen(path);
  char* result = malloc((size_t)start + pathLength + 1);
  if (result) {
    memcpy(result, name, (size_t)start);
    memcpy(result + start, path, pathLength + 1);
    *outLength = (size_t)start + pathLength;
  }
  free(path);
  return result;
}

/* A backup's or restore's request with the database's and the backup file's names turned into
 * the host's paths, in malloc'd memory; NULL when nothing was turned. Only the items these
 * requests carry are read: at any other one the rest goes as it came. */
static char* HostServiceRequest(const char* spb, size_t length, size_t* outLength) {
  if (length == 0 || (spb[0] != 1 /* isc_action_svc_backup */ && spb[0] != 2 /* isc_action_svc_restore */)) return NULL;
  char* out = malloc(length * 4 + 4096);
  if (!out) return NULL;
  size_t in = 1, n = 1;
  int changed = 0;
  out[0] = spb[0];
  while (in < length) {
    const unsigned char tag = (unsigned char)spb[in];
    if ((tag == 106 /* isc_spb_dbname */ || tag == 5 /* isc_spb_bkp_file */) && in + 3 <= length) {
      const size_t itemLength = (unsigned char)spb[in + 1] | ((size_t)(unsigned char)spb[in + 2] << 8);
      if (in + 3 + itemLength > length) break;
      const char* text = spb + in + 3;
      char* host = IsDrivePath(text, itemLength) ? HostPath(text, itemLength) : NULL;
      const size_t hostLength = host ? strlen(host) : itemLength;
      if (hostLength > 65535 || n + 3 + hostLength > length * 4 + 4096) {
        free(host);
        break;
      }
      out[n++] = (char)tag;
      out[n++] = (char)(hostLength & 0xFF);
      out[n++] = (char)(hostLength >> 8);
      memcpy(out + n, host ? host : text, hostLength);
      n += hostLength;
      in += 3 + itemLength;
      if (host) changed = 1;
      free(host);
    } else if (tag == 107 /* isc_spb_verbose */) {
      out[n++] = spb[in++];
    } else if ((tag == 108 /* isc_spb_options */ || tag == 6 /* isc_spb_bkp_factor */ || tag == 7) &&
               in + 5 <= length) {
      memcpy(out + n, spb + in, 5);
      n += 5;
      in += 5;
    } else {
      break;
    }
  }
  if (!changed) {
    free(out);
    return NULL;
  }
  memcpy(out + n, spb + in, length - in);
  *outLength = n + (length - in);
  return out;
}

/* ---------------------------------------------------------------------------------------- */
/* The program that connects                                                                */

/* The server shows each attachment's program (MON$REMOTE_PROCESS). The Linux client would name
 * Wine's loader; the Windows client names the program's file, so the attach request gets it,
 * in malloc'd memory (NULL when the request names it itself or is no version 1 request). The
 * process's number stays the Unix process's: the Linux client puts its own in any request. */
static char* WithWindowsProcess(const char* dpb, size_t length, size_t* outLength) {
  if (!dpb || length == 0 || dpb[0] != 1 /* isc_dpb_version1 */) return NULL;
  for (size_t i = 1; i + 1 < length; i += 2 + (unsigned char)dpb[i + 1])
    if (dpb[i] == 74 /* isc_dpb_process_name */) return NULL;
  WCHAR path[MAX_PATH];
  const DWORD pathLength = GetModuleFileNameW(NULL, path, MAX_PATH);
  char name[256];
  int nameLength = pathLength > 0 && pathLength < MAX_PATH
                       ? WideCharToMultiByte(CP_UTF8, 0, path, (int)pathLength, name, sizeof name - 1, NULL, NULL)
                       : 0;
  if (nameLength <= 0) return NULL;
  char* out = malloc(length + 2 + (size_t)nameLength);
  if (!out) return NULL;
  memcpy(out, dpb, length);
  size_t n = length;
  out[n++] = 74;
  out[n++] = (char)nameLength;
  memcpy(out + n, name, (size_t)nameLength);
  n += (size_t)nameLength;
  *outLength = n;
  return out;
}

/* ---------------------------------------------------------------------------------------- */
/* Signals                                                                                   */

/* The Linux client installs its own SIGINT and SIGTERM handlers at its first attach, over
 * Wine's, which turn them into the program's Ctrl-C events; with the client's, an interrupt
 * would shut the connection down instead of reaching the program. */
struct SavedSignals {
  struct sigaction interrupt, terminate;
};

static void SaveSignals(struct SavedSignals* s) {
  sigaction(SIGINT, NULL, &s->interrupt);
  sigaction(SIGTERM, NULL, &s->terminate);
}

static void RestoreSignals(const struct SavedSignals* s) {
  sigaction(SIGINT, &s->interrupt, NULL);
  sigaction(SIGTERM, &s->terminate, NULL);
}

/* ---------------------------------------------------------------------------------------- */
/* The exports                                                                               */

ISC_STATUS WINAPI bridge_attach_database(ISC_STATUS* status, short length, const char* name, FB_API_HANDLE* db,
                                         short dpbLength, const char* dpb) {
  size_t hostLength = 0;
  const size_t nameLength = length != 0 || !name ? (size_t)(unsigned short)length : strlen(name);
  char* host = HostConnectionString(name, nameLength, &hostLength);
  size_t processLength = 0;
  char* process = WithWindowsProcess(dpb, (size_t)(unsigned short)dpbLength, &processLength);
  if (process && processLength > 32767) {
    free(process);
    process = NULL;
  }
  struct SavedSignals saved;
  SaveSignals(&saved);
  const ISC_STATUS result = isc_attach_database(status, host && hostLength <= 32767 ? (short)hostLength : length,
                                                host && hostLength <= 32767 ? host : name, db,
                                                process ? (short)processLength : dpbLength, process ? process : dpb);
  RestoreSignals(&saved);
  free(host);
  if (process) {
    memset(process, 0, processLength); /* it holds the password */
    free(process);
  }
  return result;
}

ISC_STATUS WINAPI bridge_detach_database(ISC_STATUS* status, FB_API_HANDLE* db) {
  return isc_detach_database(status, db);
}

ISC_STATUS WINAPI bridge_start_multiple(ISC_STATUS* status, FB_API_HANDLE* tr, short count, void* list) {
  return isc_start_multiple(status, tr, count, list);
}

/* Variadic: (database handle, TPB length, TPB) for each of `count` databases. */
ISC_STATUS __attribute__((ms_abi)) bridge_start_transaction(ISC_STATUS* status, FB_API_HANDLE* tr, short count, ...) {
  struct TransactionElement list[16];
  if (count < 1 || count > 16) {
    status[0] = 1;
    status[1] = 335544885L; /* isc_bad_teb_form */
    status[2] = 0;
    return status[1];
  }
  __builtin_ms_va_list args;
  __builtin_ms_va_start(args, count);
  for (short i = 0; i < count; ++i) {
    list[i].database = __builtin_va_arg(args, FB_API_HANDLE*);
    list[i].tpbLength = __builtin_va_arg(args, int);
    list[i].tpb = __builtin_va_arg(args, const char*);
  }
  __builtin_ms_va_end(args);
  return isc_start_multiple(status, tr, count, list);
}

ISC_STATUS WINAPI bridge_commit_retaining(ISC_STATUS* status, FB_API_HANDLE* tr) {
  return isc_commit_retaining(status, tr);
}

/* A test asks, through TARVO_PONTE_PERDE_CONFIRMACAO=1 in the program's environment, that the
 * first commit of the program be carried out and its answer lost on the way back, as a link
 * cut at that moment loses it. */
ISC_STATUS WINAPI bridge_commit_transaction(ISC_STATUS* status, FB_API_HANDLE* tr) {
  static int commits = 0;
  const ISC_STATUS r = isc_commit_transaction(status, tr);
  /* The program's own environment, as Windows keeps it (the host's C library sees only what
   * Wine started with). */
  char lose[4] = "";
  if (r != 0 || GetEnvironmentVariableA("TARVO_PONTE_PERDE_CONFIRMACAO", lose, sizeof lose) != 1 || lose[0] != '1' ||
      ++commits != 1)
    return r;
  static const char host[] = "127.0.0.1";
  const ISC_STATUS lost[] = {1 /* isc_arg_gds */, 335544721L /* isc_network_error */, 2 /* isc_arg_string */,
                             (ISC_STATUS)host, 1, 335544726L /* isc_net_read_err */, 0 /* isc_arg_end */};
  memcpy(status, lost, sizeof lost);
  return status[1];
}

ISC_STATUS WINAPI bridge_rollback_transaction(ISC_STATUS* status, FB_API_HANDLE* tr) {
  return isc_rollback_transaction(status, tr);
}

ISC_STATUS WINAPI bridge_rollback_retaining(ISC_STATUS* status, FB_API_HANDLE* tr) {
  return isc_rollback_retaining(status, tr);
}

ISC_STATUS WINAPI bridge_dsql_allocate_statement(ISC_STATUS* status, FB_API_HANDLE* db, FB_API_HANDLE* stmt) {
  return isc_dsql_allocate_statement(status, db, stmt);
}

ISC_STATUS WINAPI bridge_dsql_prepare(ISC_STATUS* status, FB_API_HANDLE* tr, FB_API_HANDLE* stmt, unsigned short length,
                                      const char* sql, unsigned short dialect, void* sqlda) {
  return isc_dsql_prepare(status, tr, stmt, length, sql, dialect, sqlda);
}

ISC_STATUS WINAPI bridge_dsql_describe(ISC_STATUS* status, FB_API_HANDLE* stmt, unsigned short version, void* sqlda) {
  return isc_dsql_describe(status, stmt, version, sqlda);
}

ISC_STATUS WINAPI bridge_dsql_describe_bind(ISC_STATUS* status, FB_API_HANDLE* stmt, unsigned short version,
                                            void* sqlda) {
  return isc_dsql_describe_bind(status, stmt, version, sqlda);
}

ISC_STATUS WINAPI bridge_dsql_sql_info(ISC_STATUS* status, FB_API_HANDLE* stmt, short itemsLength, const char* items,
                                       short bufferLength, char* buffer) {
  return isc_dsql_sql_info(status, stmt, itemsLength, items, bufferLength, buffer);
}

ISC_STATUS WINAPI bridge_dsql_execute(ISC_STATUS* status, FB_API_HANDLE* tr, FB_API_HANDLE* stmt,
                                      unsigned short version, const void* sqlda) {
  return isc_dsql_execute(status, tr, stmt, version, sqlda);
}

ISC_STATUS WINAPI bridge_dsql_execute2(ISC_STATUS* status, FB_API_HANDLE* tr, FB_API_HANDLE* stmt,
                                       unsigned short version, const void* in, const void* out) {
  return isc_dsql_execute2(status, tr, stmt, version, in, out);
}

ISC_STATUS WINAPI bridge_dsql_execute_immediate(ISC_STATUS* status, FB_API_HANDLE* db, FB_API_HANDLE* tr,
                                                unsigned short length, const char* sql, unsigned short dialect,
                                                const void* sqlda) {
  return isc_dsql_execute_immediate(status, db, tr, length, sql, dialect, sqlda);
}

ISC_STATUS WINAPI bridge_dsql_fetch(ISC_STATUS* status, FB_API_HANDLE* stmt, unsigned short version,
                                    const void* sqlda) {
  return isc_dsql_fetch(status, stmt, version, sqlda);
}

ISC_STATUS WINAPI bridge_dsql_free_statement(ISC_STATUS* status, FB_API_HANDLE* stmt, unsigned short option) {
  return isc_dsql_free_statement(status, stmt, option);
}

ISC_LONG WINAPI bridge_interpret(char* buffer, unsigned int size, const ISC_STATUS** vector) {
  return fb_interpret(buffer, size, vector);
}

ISC_LONG WINAPI bridge_sqlcode(const ISC_STATUS* status) { return isc_sqlcode(status); }

ISC_LONG WINAPI bridge_vax_integer(const char* bytes, short length) { return isc_vax_integer(bytes, length); }

ISC_STATUS WINAPI bridge_service_attach(ISC_STATUS* status, unsigned short length, const char* name,
                                        FB_API_HANDLE* service, unsigned short spbLength, const char* spb) {
  struct SavedSignals saved;
  SaveSignals(&saved);
  const ISC_STATUS result = isc_service_attach(status, length, name, service, spbLength, spb);
  RestoreSignals(&saved);
  return result;
}

ISC_STATUS WINAPI bridge_service_start(ISC_STATUS* status, FB_API_HANDLE* service, FB_API_HANDLE* reserved,
                                       unsigned short length, const char* spb) {
  size_t hostLength = 0;
  char* host = HostServiceRequest(spb, length, &hostLength);
  const ISC_STATUS result = host && hostLength <= 65535
                                ? isc_service_start(status, service, reserved, (unsigned short)hostLength, host)
                                : isc_service_start(status, service, reserved, length, spb);
  free(host);
  return result;
}

ISC_STATUS WINAPI bridge_service_query(ISC_STATUS* status, FB_API_HANDLE* service, FB_API_HANDLE* reserved,
                                       unsigned short sendLength, const char* send, unsigned short requestLength,
                                       const char* request, unsigned short bufferLength, char* buffer) {
  return isc_service_query(status, service, reserved, sendLength, send, requestLength, request, bufferLength, buffer);
}

ISC_STATUS WINAPI bridge_service_detach(ISC_STATUS* status, FB_API_HANDLE* service) {
  return isc_service_detach(status, service);
}

ISC_STATUS WINAPI bridge_cancel_operation(ISC_STATUS* status, FB_API_HANDLE* db, unsigned short option) {
  return fb_cancel_operation(status, db, option);
}
