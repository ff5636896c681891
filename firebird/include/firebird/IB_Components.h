#pragma once
// Contract of the target layer: a thin layer over the Firebird client library's C API in the
// shape of the connection / transaction / statement components the import is written against.
// The implementation may add private members and helpers; the public names below are what
// the run and the stages use.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/CodedText.h"
#include "convert/Currency.h"
#include "firebird/TargetError.h"

class TIB_Transaction;
class TIB_Statement;
class TIB_Query;
class TIB_RowWriter;
class TIB_RowSink;
class TIB_RowSource;

namespace tarvo::firebird {
struct Access;
struct ConnectionState;
struct TransactionState;
struct QueryState;
struct RowWriterState;
struct ColumnSlot;
}  // namespace tarvo::firebird

// What a connection does with the requests it waits on. A request that gets no answer for
// `noAnswer` is cancelled (0: it may wait as long as the server takes); so is one that waits
// while `stopAsked` answers true. `stopAsked` is called from the watch's own thread: it must do
// no more than read a flag. When a cancelled request still gets no answer (a link that froze),
// the client's side of the connection is closed and the call returns with its network error.
struct TIB_RequestWatch {
  std::chrono::milliseconds noAnswer{0};
  std::function<bool()> stopAsked;
  // How long a cancelled request may still wait before the connection is closed under it.
  std::chrono::milliseconds cancelGrace{10000};
};

// Why the watch cancelled a request of the connection, if it did.
enum class TIB_Cancel { None, Stopped, NoAnswer };

class TIB_Connection {
 public:
  TIB_Connection();
  ~TIB_Connection();  // disconnects
  TIB_Connection(const TIB_Connection&) = delete;
  TIB_Connection& operator=(const TIB_Connection&) = delete;

  // Each throws TargetError("Cannot change while connected") while connected.
  void SetUsername(std::string v);
  void SetPassword(std::string v);
  void SetServer(std::string v);  // "localhost", "127.0.0.1/3051"; empty: direct local access
  void SetDatabaseName(std::string path);
  const std::string& Server() const;
  const std::string& DatabaseName() const;

  // Loads the client library on first use ("Firebird/Interbase Client DLL is not installed"
  // when it is missing) and attaches to "<server>:<path>" (or "<path>" when the server is
  // empty) with the user, the password and the character set ISO8859_1.
  void Connect();
  void Disconnect();  // frees every statement and ends the transaction first; nothing when not connected
  bool Connected() const;

  // Set before Connect; the watch runs while the connection is connected.
  void SetRequestWatch(TIB_RequestWatch watch);
  // Whether a stop asked of the watch cancels a request (on by default): the request that
  // commits the work is let finish, so that its outcome is known.
  void SetStoppable(bool stoppable);
  // Why the watch cancelled a request since the connect (None when it did not).
  TIB_Cancel Cancelled() const;

 private:
  friend struct tarvo::firebird::Access;  // the layer's own parts reach the state through it
  std::unique_ptr<tarvo::firebird::ConnectionState> state_;
};

// The one read-committed, auto-committing (retaining) transaction of the connection.
class TIB_Transaction {
 public:
  explicit TIB_Transaction(TIB_Connection& connection);
  ~TIB_Transaction();
  void StartTransaction();  // write, read_committed, rec_version, nowait; nothing when started
  bool Started() const;
  void CommitRetaining();
  // A commit whose answer is lost throws CommitInDoubtError: whether it was carried out cannot be
  // known here.
  void Commit();

  // A rollback-only transaction commits nothing: CommitRetaining and Commit leave every change
  // pending in it, and it is rolled back when it ends (Rollback, Disconnect, destruction). A
  // dry run of the import runs in one, so that it does all the work of the real import and
  // leaves the database as it found it. Changed only while the transaction is not started
  // (TargetError "Cannot change while the transaction is active").
  void SetRollbackOnly(bool rollbackOnly);
  bool RollbackOnly() const;
  void Rollback();  // ends the transaction, undoing its changes; nothing when not started

  // On (the default), every statement that changed data is committed as soon as it has run
  // (commit retaining). Off, the changes wait for an explicit CommitRetaining or Commit, so that
  // several statements are committed together, or undone together by Rollback. Changed only
  // while not started.
  void SetAutoCommit(bool autoCommit);
  bool AutoCommit() const;

  // Tables reserved for this transaction when it starts (protected write): no other
  // transaction may write them until it ends, and it does not start while another holds a
  // reservation of one of them (lock conflict, at once). Changed only while not started.
  void SetReservedTables(std::vector<std::string> tables);
  // The transaction keeps no undo log of its own (isc_tpb_no_auto_undo): less memory on the
  // server for a long transaction; a rollback then undoes its work by reading it back.
  // Statements and savepoints still undo their own failures. Changed only while not started.
  void SetNoAutoUndo(bool noAutoUndo);

 private:
  friend struct tarvo::firebird::Access;
  std::unique_ptr<tarvo::firebird::TransactionState> state_;
};

// The dataset states of the design, all of them: a row writer only ever goes through
// dssInactive, dssBrowse and dssInsert, but the product guard asks for dssEdit or dssInsert as
// the design writes it.
enum class TIB_DatasetState { dssInactive, dssPrepared, dssSearch, dssBrowse, dssEdit, dssInsert, dssDelete };

// A parameter of a free statement.
class TIB_Param {
 public:
  // Made by the statement when it is prepared: the parameter at `position` of `query`.
  TIB_Param(std::string name, int position, tarvo::firebird::QueryState& query);
  const std::string& Name() const { return name_; }
  void AsInteger(std::int32_t v);
  void AsCurrency(tarvo::Currency v);

 private:
  std::string name_;
  int position_ = 0;  // the statement's parameter this name feeds
  tarvo::firebird::QueryState* query_ = nullptr;
};

// A column of a free statement's current result row.
class TIB_ResultColumn {
 public:
  // Made by the statement when it is prepared: the column at `position` of `query`'s rows.
  TIB_ResultColumn(std::string name, int position, const tarvo::firebird::QueryState& query);
  const std::string& Name() const { return name_; }
  std::int32_t AsInteger() const;  // NULL reads as 0

 private:
  std::string name_;
  int position_ = 0;
  const tarvo::firebird::QueryState* query_ = nullptr;
};

// A free statement: QExec and QCadDesconto. The text is a list of lines; ":NAME" parameters
// are mapped to positions when it is prepared.
class TIB_Query {
 public:
  TIB_Query(TIB_Connection& connection, TIB_Transaction& transaction);
  ~TIB_Query();

  void SQLClear();  // closes a result set and drops the preparation
  void SQLAdd(std::string line);
  const std::vector<std::string>& SQL() const;

  bool Prepared() const;
  void Prepare();
  void ExecSQL();       // prepares when needed, runs once; commit retaining when it changed data
  long RowsInserted();  // the rows the last run inserted, as the server counted them (a request)
  void Open();          // runs as a result set and stands on its first row
  void Close();
  bool Active() const;
  const TIB_ResultColumn& FieldByName(std::string_view name) const;  // "FieldName: %s not found"

  TIB_Param& ParamByName(std::string_view name);  // "FieldName: %s not found"
  void BeginUpdate();
  void EndUpdate(bool SingleEventOnly);

 private:
  friend struct tarvo::firebird::Access;  // a block of the statement's runs reads its parameters
  std::unique_ptr<tarvo::firebird::QueryState> state_;
};

// A column of a row writer's current row.
// Assignments convert as the column's type requires; a value the column refuses throws
// TargetError with the operator's message ("'x' is not a valid integer value", ...).
// The current row lives in the insert statement's parameter buffers: an assignment writes
// straight into them, with no allocation.
class TIB_Column {
 public:
  const std::string& FieldName() const;
  bool IsNull() const;
  void Clear();  // NULL
  void AsString(std::string_view utf8);
  void AsString(const tarvo::CodedText& text);  // the same as AsString(text.Utf8())
  void AsInteger(std::int32_t v);
  void AsCurrency(tarvo::Currency v);

  TIB_Column(std::string name, bool blankIsNull, const TIB_RowWriter* owner);

 private:
  friend struct tarvo::firebird::Access;  // the row writer points the column at its slot
  void CheckWritable() const;
  std::string name_;
  bool blankIsNull_ = false;
  const TIB_RowWriter* owner_ = nullptr;
  tarvo::firebird::ColumnSlot* slot_ = nullptr;  // set when the row writer is opened
};

// A text that its column was too short for: the column kept `kept` of its `length` characters.
struct TIB_CutText {
  std::string column;
  std::int64_t length = 0;
  std::int64_t kept = 0;
  std::string read;    // the text as the row was given it (UTF-8, trailing blanks removed)
  std::string stored;  // what the column keeps of it
};

// A row writer (DestClientes, ...): one table, its column list, the four statement texts of
// the design (select, insert, update, delete). The import runs the select and the insert; the
// update and delete texts are kept as the design has them and are held to it by the tests.
class TIB_RowWriter {
 public:
  TIB_RowWriter(TIB_Connection& connection, TIB_Transaction& transaction, std::string table,
                std::vector<std::string> columns, std::vector<std::string> blankIsNull = {});
  ~TIB_RowWriter();

  const std::string& Table() const;
  std::vector<std::string> SelectSQL() const;
  std::vector<std::string> InsertSQL() const;
  std::vector<std::string> EditSQL() const;
  std::vector<std::string> DeleteSQL() const;

  void Open();  // prepares and runs the select; nothing when open
  // Prepares the select and the insert without running anything, so that a table or column
  // the database lacks shows before anything is written. Open does it when needed.
  void Prepare();
  bool Active() const;
  TIB_DatasetState State() const;
  void Append();
  TIB_Column& FieldByName(std::string_view name);  // "FieldName: %s not found"
  // Checks the row (its required fields) and hands it to the writer's sink: by default one that
  // inserts it at once and commits it (auto-commit), and throws whatever fails, the row's change
  // taken back first so that no later commit writes it.
  void Post();
  void Cancel();
  // Where Post sends the rows from now on (a block writer of this writer, a sink that leaves
  // refused rows out...); nullptr: the writer's own. The sink must outlive its use here.
  void SetSink(TIB_RowSink* sink);

  // With auto-commit off, a row whose insert ran but that Post still refuses (its count, its
  // check) is taken back by a rollback to a savepoint set before its insert, so that it leaves
  // nothing behind in the transaction: for a table whose refused rows are left out while the
  // work goes on. It costs one request more per row written alone.
  void SetRowSavepoint(bool rowSavepoint);

  // The rows this writer posts, as a sink sees them.
  TIB_RowSource& Rows();

 private:
  std::unique_ptr<tarvo::firebird::RowWriterState> state_;
};
