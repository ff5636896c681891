// The connection and its transaction.
#include <algorithm>
#include <clocale>
#include <cstring>

#ifndef _WIN32
#include <langinfo.h>
#endif

#include "IB_Internal.h"
#include "RequestWatch.h"

using namespace tarvo;

using tarvo::firebird::Access;
using tarvo::firebird::CheckStatus;
using tarvo::firebird::Client;
using tarvo::firebird::ConnectionState;
using tarvo::firebird::ServerWait;
using tarvo::firebird::TransactionState;

namespace tarvo::firebird {

void Wipe(std::string& s) noexcept {
  volatile char* p = s.data();
  for (std::size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

namespace {

#ifndef _WIN32
// The client library converts a database name from UTF-8 to the character set of the C
// library's locale (LC_CTYPE) as it stands when the library first needs the conversion, and
// keeps that conversion for the life of the process. The C locale (a program that never chose
// one, a session without LANG) has no accented letters, and a folder such as "Importações"
// could then never be reached: while a connection is made, a UTF-8 locale stands in for a
// locale of another character set. Connections are made on the user-interface thread alone.
class Utf8CharacterTypes {
 public:
  Utf8CharacterTypes() {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    if (current == nullptr || std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
    saved_ = current;
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) saved_.clear();
  }
  ~Utf8CharacterTypes() {
    if (!saved_.empty()) std::setlocale(LC_CTYPE, saved_.c_str());
  }
  Utf8CharacterTypes(const Utf8CharacterTypes&) = delete;
  Utf8CharacterTypes& operator=(const Utf8CharacterTypes&) = delete;

 private:
  std::string saved_;
};
#else
// The client library converts the name from UTF-8 to the system's code page on its own.
struct Utf8CharacterTypes {};
#endif

// A text of the attach block: a one-byte length. The services manager's attach block takes its
// texts the same way.
void AddDpbText(std::string& dpb, char item, const std::string& value, const char* what) {
  if (value.size() > 255) throw TargetError(std::string(what) + " is too long");
  dpb += item;
  dpb += static_cast<char>(value.size());
  dpb += value;
}

}  // namespace

std::string ServiceAttachBlock(const TIB_Connection& connection) {
  const ConnectionState& c = Access::Of(connection);
  std::string spb;
  // Room for all of it at once: a growing block would leave a copy of the password behind.
  spb.reserve(8 + c.user.size() + c.password.size());
  spb += static_cast<char>(isc_spb_version);
  spb += static_cast<char>(isc_spb_current_version);
  AddDpbText(spb, isc_spb_user_name, c.user, "The user name");
  AddDpbText(spb, isc_spb_password, c.password, "The password");
  // The paths of the start block go in UTF-8, as the connection's database name does, so that
  // a folder with accents is found whatever the system's own character set.
  spb += static_cast<char>(isc_spb_utf8_filename);
  spb += static_cast<char>(0);
  return spb;
}

ConnectionState::~ConnectionState() = default;

void ConnectionState::CheckDisconnected() const {
  if (Connected()) throw TargetError("Cannot change while connected");
}

isc_db_handle* ConnectionState::Handle() {
  if (!Connected()) throw TargetError("Not connected");
  return &db;
}

isc_tr_handle* TransactionState::Ensure() {
  if (!connection) throw TargetError("Not connected");
  isc_db_handle* db = connection->Handle();
  if (tr == 0) {
    const std::string tpb = ParameterBlock();
    ISC_STATUS_ARRAY status{};
    {
      const ServerWait wait(*db);
      Client().start_transaction(status, &tr, 1, db, static_cast<int>(tpb.size()), tpb.data());
    }
    CheckStatus(status);
  }
  return &tr;
}

std::string TransactionState::ParameterBlock() const {
  std::string tpb = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait};
  if (noAutoUndo) tpb += static_cast<char>(isc_tpb_no_auto_undo);
  for (const std::string& table : reserved) {
    if (table.empty() || table.size() > 255) throw TargetError("The table name " + table + " cannot be reserved");
    tpb += static_cast<char>(isc_tpb_lock_write);
    tpb += static_cast<char>(table.size());
    tpb += table;
    tpb += static_cast<char>(isc_tpb_protected);
  }
  return tpb;
}

void TransactionState::CommitRetaining() {
  if (broken)
    throw TransactionError("The transaction holds a change that could not be undone; nothing more is committed");
  if (tr == 0 || rollbackOnly) return;
  ISC_STATUS_ARRAY status{};
  {
    const ServerWait wait(connection->db);
    Client().commit_retaining(status, &tr);
  }
  CheckStatus(status);
}

void Join(ConnectionState& connection, StatementUser* user) { connection.statements.push_back(user); }

void Leave(ConnectionState& connection, StatementUser* user) noexcept {
  auto& list = connection.statements;
  list.erase(std::remove(list.begin(), list.end(), user), list.end());
}

void TransactionState::Commit() {
  if (broken)
    throw TransactionError("The transaction holds a change that could not be undone; nothing more is committed");
  if (tr == 0 || rollbackOnly) return;
  ISC_STATUS_ARRAY status{};
  {
    const ServerWait wait(connection->db);
    Client().commit_transaction(status, &tr);
  }
  try {
    CheckStatus(status);
  } catch (const ConnectionLostError& lost) {
    // The request may have reached the server and been carried out; only its answer was lost.
    throw CommitInDoubtError(lost);
  }
  tr = 0;
}

void TransactionState::Rollback() {
  broken = false;
  if (tr == 0) return;
  ISC_STATUS_ARRAY status{};
  {
    const ServerWait wait(connection->db);
    Client().rollback_transaction(status, &tr);
  }
  // The handle is no use after a failed rollback either: the server undoes the work of a
  // transaction that never committed when its attachment ends.
  tr = 0;
  CheckStatus(status);
}

void TransactionState::AutoCommit() {
  if (autoCommit) CommitRetaining();
}

void TransactionState::UndoPending() noexcept {
  if (tr == 0 || !autoCommit || rollbackOnly) return;
  try {
    ISC_STATUS_ARRAY status{};
    const ServerWait wait(connection->db);
    Client().rollback_retaining(status, &tr);
    if (status[0] == 1 && status[1] != 0) broken = true;
  } catch (...) {
    broken = true;
  }
}

void TransactionState::EndQuietly() noexcept {
  if (tr == 0) return;
  try {
    ISC_STATUS_ARRAY status{};
    const ServerWait wait(connection->db);
    Client().rollback_transaction(status, &tr);
  } catch (...) {
  }
  tr = 0;
  broken = false;
}

}  // namespace tarvo::firebird

TIB_Connection::TIB_Connection() : state_(std::make_unique<ConnectionState>()) {}

TIB_Connection::~TIB_Connection() {
  try {
    Disconnect();
  } catch (...) {
    // The attachment is dropped with the process; nothing more can be done here.
  }
  for (auto* s : state_->statements) s->ConnectionGone();
  for (auto* t : state_->transactions) t->connection = nullptr;
  tarvo::firebird::Wipe(state_->password);
}

void TIB_Connection::SetUsername(std::string v) {
  state_->CheckDisconnected();
  state_->user = std::move(v);
}
void TIB_Connection::SetPassword(std::string v) {
  state_->CheckDisconnected();
  tarvo::firebird::Wipe(state_->password);
  state_->password = std::move(v);
}
void TIB_Connection::SetServer(std::string v) {
  state_->CheckDisconnected();
  state_->server = std::move(v);
}
void TIB_Connection::SetDatabaseName(std::string path) {
  state_->CheckDisconnected();
  state_->path = std::move(path);
}
const std::string& TIB_Connection::Server() const { return state_->server; }
const std::string& TIB_Connection::DatabaseName() const { return state_->path; }
bool TIB_Connection::Connected() const { return state_->Connected(); }

namespace {
constexpr int kConnectTimeoutSeconds = 15;
}  // namespace

void TIB_Connection::Connect() {
  if (Connected()) return;
  [[maybe_unused]] const tarvo::firebird::Utf8CharacterTypes utf8Names;
  const auto& client = Client();
  // The name goes in UTF-8, and the client is told so: a name in any other character set is
  // taken for the system's, which on some systems is UTF-8 itself, and a folder with accents
  // in its name then cannot be transliterated and the file is never found.
  const std::string name = state_->server.empty() ? state_->path : state_->server + ":" + state_->path;
  if (name.size() > 32767) throw TargetError("The database name is too long");
  // The block holds the password: room for all of it at once (a growing block would leave a
  // copy behind), and wiped however the attach ends, refused or failed on the way.
  std::string dpb;
  dpb.reserve(40 + state_->user.size() + state_->password.size());
  struct WipeOnExit {
    std::string& block;
    ~WipeOnExit() { tarvo::firebird::Wipe(block); }
  } wipe{dpb};
  dpb += static_cast<char>(isc_dpb_version1);
  dpb += static_cast<char>(isc_dpb_utf8_filename);
  dpb += static_cast<char>(0);
  tarvo::firebird::AddDpbText(dpb, isc_dpb_user_name, state_->user, "The user name");
  tarvo::firebird::AddDpbText(dpb, isc_dpb_password, state_->password, "The password");
  tarvo::firebird::AddDpbText(dpb, isc_dpb_lc_ctype, "ISO8859_1", "The character set");
  dpb += static_cast<char>(isc_dpb_sql_dialect);
  dpb += static_cast<char>(1);
  dpb += static_cast<char>(3);
  // A server that accepts the connection and never answers must not hold the window forever.
  dpb += static_cast<char>(isc_dpb_connect_timeout);
  dpb += static_cast<char>(4);
  for (int i = 0; i < 4; ++i) dpb += static_cast<char>((kConnectTimeoutSeconds >> (8 * i)) & 0xFF);
  ISC_STATUS_ARRAY status{};
  isc_db_handle db = 0;
  client.attach_database(status, static_cast<short>(name.size()), name.c_str(), &db, static_cast<short>(dpb.size()),
                         dpb.data());
  tarvo::firebird::Wipe(dpb);  // before the refusal's error is made
  CheckStatus(status);
  state_->db = db;
  state_->lastCancel = TIB_Cancel::None;
  const TIB_RequestWatch& watch = state_->watchSettings;
  if (watch.noAnswer.count() > 0 || watch.stopAsked)
    state_->watch = std::make_unique<tarvo::firebird::RequestWatch>(db, watch);
}

void TIB_Connection::Disconnect() {
  if (!Connected()) return;
  for (auto* s : state_->statements) s->ReleaseHandles();
  for (auto* t : state_->transactions) t->EndQuietly();
  // A stop asked now cancels nothing more: a cancel sent to a connection while it is being
  // detached may reach the client library after it has let the handle go.
  if (state_->watch) state_->watch->SetStoppable(false);
  ISC_STATUS_ARRAY status{};
  {
    const ServerWait wait(state_->db);
    Client().detach_database(status, &state_->db);
  }
  state_->db = 0;  // a failed detach leaves nothing usable behind either
  if (state_->watch) {
    state_->lastCancel = state_->watch->Reason();
    state_->watch.reset();
  }
  CheckStatus(status);
}

void TIB_Connection::SetRequestWatch(TIB_RequestWatch watch) {
  state_->CheckDisconnected();
  state_->watchSettings = std::move(watch);
}

void TIB_Connection::SetStoppable(bool stoppable) {
  if (state_->watch) state_->watch->SetStoppable(stoppable);
}

TIB_Cancel TIB_Connection::Cancelled() const { return state_->watch ? state_->watch->Reason() : state_->lastCancel; }

TIB_Transaction::TIB_Transaction(TIB_Connection& connection) : state_(std::make_unique<TransactionState>()) {
  state_->connection = &Access::Of(connection);
  Access::Of(connection).transactions.push_back(state_.get());
}

TIB_Transaction::~TIB_Transaction() {
  if (auto* c = state_->connection) {
    if (c->Connected()) state_->EndQuietly();
    auto& list = c->transactions;
    list.erase(std::remove(list.begin(), list.end(), state_.get()), list.end());
  }
}

void TIB_Transaction::StartTransaction() { state_->Ensure(); }
bool TIB_Transaction::Started() const { return state_->tr != 0; }
void TIB_Transaction::CommitRetaining() { state_->CommitRetaining(); }
void TIB_Transaction::Commit() { state_->Commit(); }
void TIB_Transaction::Rollback() { state_->Rollback(); }
bool TIB_Transaction::AutoCommit() const { return state_->autoCommit; }
void TIB_Transaction::SetAutoCommit(bool autoCommit) {
  if (state_->tr != 0) throw TargetError("Cannot change while the transaction is active");
  state_->autoCommit = autoCommit;
}
bool TIB_Transaction::RollbackOnly() const { return state_->rollbackOnly; }
void TIB_Transaction::SetReservedTables(std::vector<std::string> tables) {
  if (state_->tr != 0) throw TargetError("Cannot change while the transaction is active");
  state_->reserved = std::move(tables);
}
void TIB_Transaction::SetNoAutoUndo(bool noAutoUndo) {
  if (state_->tr != 0) throw TargetError("Cannot change while the transaction is active");
  state_->noAutoUndo = noAutoUndo;
}
void TIB_Transaction::SetRollbackOnly(bool rollbackOnly) {
  if (state_->tr != 0) throw TargetError("Cannot change while the transaction is active");
  state_->rollbackOnly = rollbackOnly;
}
