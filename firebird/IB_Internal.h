#pragma once
// Private parts of the Firebird layer: the state behind the public component classes, the
// RAII owners of client-library handles and descriptor areas. It stays in the layer's folder,
// on no other library's include path; only the layer's white-box tests reach it, by name.
#include <ibase.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FbClient.h"
#include "convert/Latin1.h"
#include "convert/Names.h"
#include "firebird/IB_Components.h"
#include "firebird/TIB_RowSink.h"
#include "firebird/TIB_RowSource.h"
#include "firebird/TargetError.h"

namespace tarvo::firebird {

// Something that holds statement handles of a connection; the connection asks it to free them
// before it detaches.
class StatementUser {
 public:
  virtual void ReleaseHandles() noexcept = 0;
  virtual void ConnectionGone() noexcept = 0;

 protected:
  ~StatementUser() = default;
};

class RequestWatch;
struct ConnectionState;

// A statement user joins its connection's list when it is made, and leaves it when it ends while
// the connection still exists: the connection asks every user on it to free its handles before
// it detaches.
void Join(ConnectionState& connection, StatementUser* user);
void Leave(ConnectionState& connection, StatementUser* user) noexcept;

// The state behind a connection and a transaction, for the layer's own parts alone: the public
// classes hand it to nothing outside the layer.
struct Access {
  static ConnectionState& Of(const TIB_Connection& connection) { return *connection.state_; }
  static TransactionState& Of(const TIB_Transaction& transaction) { return *transaction.state_; }
  static ColumnSlot*& SlotOf(TIB_Column& column) { return column.slot_; }
  static QueryState& Of(const TIB_Query& query) { return *query.state_; }
};

struct ConnectionState {
  std::string user, password, server, path;
  isc_db_handle db = 0;
  TIB_RequestWatch watchSettings;
  std::unique_ptr<RequestWatch> watch;  // while connected, when watchSettings ask for one
  TIB_Cancel lastCancel = TIB_Cancel::None;
  std::vector<StatementUser*> statements;
  std::vector<TransactionState*> transactions;

  ~ConnectionState();
  bool Connected() const { return db != 0; }
  void CheckDisconnected() const;
  isc_db_handle* Handle();  // TargetError when not connected
};

struct TransactionState {
  ConnectionState* connection = nullptr;
  isc_tr_handle tr = 0;
  bool rollbackOnly = false;          // commits are skipped; the end is a rollback
  bool autoCommit = true;             // a statement that changed data is committed at once
  bool broken = false;                // a change could be neither committed nor undone: no more commits
  std::vector<std::string> reserved;  // tables reserved (protected write) when it starts
  bool noAutoUndo = false;

  isc_tr_handle* Ensure();  // starts the transaction when it is not started
  void CommitRetaining();
  void Commit();
  void Rollback();
  // The commit that follows a statement that changed data, when auto-commit is on.
  void AutoCommit();
  // Takes back the change of the statement that just ran, after it could not be checked or
  // committed: a rollback that keeps the transaction undoes exactly it, everything before it
  // being committed. With auto-commit off the caller owns the pending work and undoes it as a
  // whole; a rollback-only transaction keeps it (it is all undone at the end anyway). When the
  // rollback itself fails, the transaction is marked broken, so that no later commit can
  // write the change by accident.
  void UndoPending() noexcept;
  // The transaction's parameters: read-write, read committed with record versions, no waiting
  // on locks, and the reservations.
  std::string ParameterBlock() const;
  // Used when the connection goes away or the transaction object ends: a rollback. Every change
  // that was meant to stay has been committed as its statement ran, so what is still pending
  // is a change that failed, and ending must never commit it.
  void EndQuietly() noexcept;
};

// An XSQLDA with room for its variables and, once described, the data and NULL indicators of
// each: one allocation for all of them, made once per preparation.
class SqlDescriptor {
 public:
  SqlDescriptor();
  SqlDescriptor(SqlDescriptor&&) noexcept = default;
  SqlDescriptor& operator=(SqlDescriptor&&) noexcept = default;
  SqlDescriptor(const SqlDescriptor&) = delete;
  SqlDescriptor& operator=(const SqlDescriptor&) = delete;

  XSQLDA* Get() const { return reinterpret_cast<XSQLDA*>(area_.get()); }
  int Count() const { return Get()->sqld; }
  XSQLVAR& Var(int i) const { return Get()->sqlvar[i]; }
  bool Fits() const { return Get()->sqld <= Get()->sqln; }
  void Reserve(int n);      // room for n variables; the descriptor is emptied
  void AllocateBuffers();   // a data buffer and an indicator per variable, as described
  void SetAllNull() const;  // -1 in every indicator (after AllocateBuffers)

 private:
  std::unique_ptr<std::max_align_t[]> area_;
  std::unique_ptr<std::max_align_t[]> data_;
  std::unique_ptr<short[]> indicators_;
};

// The statement text with ":NAME" parameters replaced by "?" (outside quotes and comments),
// and the names in the order of their positions.
struct MappedText {
  std::string sql;
  std::vector<std::string> names;
};
MappedText MapParameterNames(std::string_view text);

// The client's info buffers (isc_dsql_sql_info): clusters of an item byte, a two-byte
// little-endian length and that many bytes of value, up to isc_info_end. The value of `item`,
// found at the buffer's top level; nullopt when it is missing or a length runs past the buffer
// (the buffer's own size bounds every read, whatever the lengths in it say).
std::optional<std::string_view> InfoCluster(std::string_view buffer, char item);
// A cluster's value as a number (little-endian, signed, up to 8 bytes); nullopt for a missing
// value or a longer one.
std::optional<std::int64_t> InfoNumber(std::optional<std::string_view> bytes);

// The bytes of a text variable's value: a CHAR's whole buffer (its padding included), a
// VARCHAR's length's worth. The variable must be SQL_TEXT or SQL_VARYING and not NULL.
std::string_view TextOf(const XSQLVAR& v);

// Overwrites the text's bytes before it is emptied: a password, or a parameter block that
// holds one, leaves no copy behind in freed memory.
void Wipe(std::string& s) noexcept;

// The services manager's attach block with the connection's user and password (and the file
// names of the start block in UTF-8), so that a service attaches as the connection does
// without the password being read out of it. It holds the password: Wipe it once it is used.
std::string ServiceAttachBlock(const TIB_Connection& connection);

// Runs a statement text that takes no parameters and answers nothing (SAVEPOINT ...).
void ExecuteImmediate(isc_db_handle* db, isc_tr_handle* tr, const char* sql);

// A DSQL statement handle of one connection.
class FbStatement {
 public:
  FbStatement() = default;
  ~FbStatement();
  FbStatement(const FbStatement&) = delete;
  FbStatement& operator=(const FbStatement&) = delete;

  // Allocates the handle when needed, prepares the text (dialect 3), describes its columns
  // and parameters and reads its type.
  void Prepare(isc_db_handle* db, isc_tr_handle* tr, const std::string& latin1Sql);
  bool Prepared() const { return prepared_; }
  int Type() const { return type_; }
  bool ChangesData() const;  // insert, update, delete, procedure
  SqlDescriptor& Out() { return out_; }
  SqlDescriptor& In() { return in_; }
  const SqlDescriptor& Out() const { return out_; }

  void Execute(isc_tr_handle* tr, bool withParameters);
  bool Fetch();  // false at the end of the rows
  void CloseCursor() noexcept;
  bool CursorOpen() const { return cursorOpen_; }
  // Runs a statement that answers with one row (a block with RETURNS and one SUSPEND) and
  // reads that row into Out() in the same request.
  void ExecuteReturning(isc_tr_handle* tr);
  long InsertedCount();       // isc_info_sql_records
  void Unprepare() noexcept;  // keeps the handle for the next text
  void Free() noexcept;       // drops the handle
  void Forget() noexcept;     // the attachment is gone: the handle is dead already

 private:
  isc_stmt_handle handle_ = 0;
  isc_db_handle db_ = 0;  // the connection the handle belongs to
  bool prepared_ = false;
  bool cursorOpen_ = false;
  int type_ = 0;
  SqlDescriptor out_;
  SqlDescriptor in_;
};

// The kind of a column as the database describes it; decides how an assignment converts.
enum class ColumnKind { Text, Integer, Fixed, Floating, Other };

struct ColumnSlot {
  ColumnKind kind = ColumnKind::Other;
  short type = 0;     // SQL_xxx without the NULL flag
  short scale = 0;    // decimals as a negative number (sqlscale)
  short length = 0;   // declared length: characters for ISO8859_1 texts, bytes otherwise
  short subtype = 0;  // the insert parameter's (a text's character set)
  bool nullable = true;
  char* data = nullptr;  // the insert parameter's buffer
  short* indicator = nullptr;
  // The characters of the text last assigned to a text column when the column kept only its
  // first `length` of them; 0 when nothing was cut.
  std::int64_t cutFrom = 0;
  // That text, whole and trimmed, when it was cut (UTF-8): the technician who must shorten it in
  // the old system sees what was there.
  std::string cutText;
};

// The size of the parameter buffer used for a column the layer has no rule of its own for
// (dates, blobs, ...): its value travels as text and the server converts it.
inline constexpr short kOtherTextLength = 256;

ColumnKind KindOf(short sqltype, short sqlscale);

struct QueryState final : StatementUser {
  TIB_Connection* connection;
  TIB_Transaction* transaction;
  std::vector<std::string> lines;
  FbStatement statement;
  std::vector<std::string> paramNames;
  std::vector<std::unique_ptr<TIB_Param>> params;
  std::vector<std::unique_ptr<TIB_ResultColumn>> columns;
  bool active = false;
  bool alive = true;  // the connection still exists

  QueryState(TIB_Connection& c, TIB_Transaction& t);
  ~QueryState();
  void ReleaseHandles() noexcept override;
  void ConnectionGone() noexcept override;
  void Prepare();
  void AssignParam(int position, std::int32_t v);
  void AssignParam(int position, Currency v);
  template <typename Assign>
  void AssignEachOccurrence(int position, Assign assign);
  std::int32_t ReadInteger(int position) const;
  const TIB_ResultColumn* FindColumn(std::string_view name) const;
  TIB_Param* FindParam(std::string_view name);
};

struct RowWriterState final : StatementUser, TIB_RowSource {
  TIB_Connection* connection;
  TIB_Transaction* transaction;
  std::string table;
  std::vector<std::string> columnNames;
  std::vector<std::string> blankIsNull;
  std::vector<TIB_Column> columns;
  std::vector<ColumnSlot> slots;
  std::vector<std::size_t> required;  // the slots of the columns that do not admit NULL, in order
  FbStatement select;
  FbStatement insert;
  bool active = false;
  bool alive = true;
  bool rowSavepoint = false;  // each row's insert runs inside a savepoint of its own
  TIB_DatasetState state = TIB_DatasetState::dssInactive;

  std::vector<char> asked;     // per column: the rules found it by name
  const TIB_RowWriter* owner;  // the writer whose statement texts this state prepares
  // Where Post sends each checked row; none: the row is inserted at once, and whatever fails is
  // thrown.
  TIB_RowSink* sink = nullptr;

  RowWriterState(TIB_Connection& c, TIB_Transaction& t, std::string table, std::vector<std::string> columns,
                 std::vector<std::string> blankIsNull, const TIB_RowWriter* writer);
  ~RowWriterState();
  void ReleaseHandles() noexcept override;
  void ConnectionGone() noexcept override;
  void PrepareSelect();  // prepares the select and describes the columns from it
  void PrepareInsert();
  void BindInsertParameters(const std::vector<std::string>& names);

  // As the sinks see the rows.
  const std::string& Table() const override { return table; }
  const std::vector<std::string>& ColumnNames() const override { return columnNames; }
  bool ColumnAsked(std::size_t column) const override { return column < asked.size() && asked[column] != 0; }
  void PrepareRows() override;
  std::vector<ColumnSlot>& Slots() override { return slots; }
  void InsertAlone() override;
  TIB_Connection& Connection() const override { return *connection; }
  TIB_Transaction& Transaction() const override { return *transaction; }
};

std::string FieldNotFound(std::string_view name);
// A statement text from its lines, as the server receives it.
std::string JoinLines(const std::vector<std::string>& lines);

}  // namespace tarvo::firebird

namespace tarvo::firebird {

// The column assignment rules, writing into a slot's buffer. A value the column refuses
// throws TargetError with the operator's message.
inline void SetNull(ColumnSlot& slot) noexcept { *slot.indicator = -1; }
void AssignString(ColumnSlot& slot, std::string_view utf8, bool blankIsNull);
// The same as AssignString(slot, text.Utf8(), blankIsNull); a text column takes the bytes
// straight from the code page's ISO8859_1 table.
void AssignText(ColumnSlot& slot, const CodedText& text, bool blankIsNull);
void AssignInteger(ColumnSlot& slot, std::int32_t v);
void AssignCurrency(ColumnSlot& slot, Currency c);
// The value in a slot as text, in UTF-8 (empty for NULL): a row's key in a report.
std::string SlotText(const ColumnSlot& slot);
// A floating column's value read as an integer: its whole part, which must lie in the 32-bit
// range (NaN and the infinities do not); TargetError "Integer overflow" otherwise.
std::int32_t WholeOfFloating(double value);
// A text column's value read as an integer: blanks around it and one sign allowed, decimal
// digits within the 32-bit range; TargetError "'<text>' is not a valid integer value" otherwise.
std::int32_t WholeOfText(std::string_view text);
// Describes the slot from a described variable (kind, type, scale, length, NULL admitted).
ColumnSlot SlotOf(const XSQLVAR& described);
// Points the slot at a parameter variable, whose type is made the slot's own.
void BindSlot(ColumnSlot& slot, XSQLVAR& parameter);

}  // namespace tarvo::firebird
