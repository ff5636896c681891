// The free statements QExec and QCadDesconto.
#include <algorithm>
#include <cstring>

#include "IB_Internal.h"

using namespace tarvo;

using tarvo::firebird::Access;
using tarvo::firebird::QueryState;

namespace tarvo::firebird {

// Joins the connection's list of statements, so that Disconnect can free this statement before it
// detaches and a destroyed connection can say that it is gone.
QueryState::QueryState(TIB_Connection& c, TIB_Transaction& t) : connection(&c), transaction(&t) {
  Join(Access::Of(c), this);
}

QueryState::~QueryState() {
  // After ConnectionGone the pointer to the connection no longer leads anywhere, so the list is
  // left only while the connection lives.
  if (alive) Leave(Access::Of(*connection), this);
}

// Runs on each Disconnect, before the detach. The lines of the text stay, so the query can be
// prepared again once the connection is back.
void QueryState::ReleaseHandles() noexcept {
  statement.Free();
  active = false;
}

void QueryState::ConnectionGone() noexcept {
  statement.Forget();
  active = false;
  alive = false;
}

// Builds the statement anew from the joined lines, which needs an open connection and starts the
// transaction if none is running.
void QueryState::Prepare() {
  if (!alive) throw TargetError("Not connected");
  MappedText mapped = MapParameterNames(JoinLines(lines));
  isc_db_handle* db = Access::Of(*connection).Handle();
  isc_tr_handle* tr = Access::Of(*transaction).Ensure();
  // Destroys the TIB_Param and TIB_ResultColumn objects handed out before: a reference kept from
  // ParamByName or FieldByName does not outlive a new prepare. Clearing before the prepare also
  // leaves none of the old ones behind if it fails.
  params.clear();
  columns.clear();
  statement.Prepare(db, tr, Utf8ToLatin1(mapped.sql));
  paramNames = std::move(mapped.names);
  // One entry for each occurrence, repeats included, so that index i here is also the index of the
  // variable in the statement's input.
  for (std::size_t i = 0; i < paramNames.size(); ++i) {
    params.push_back(std::make_unique<TIB_Param>(paramNames[i], static_cast<int>(i), *this));
  }
  const SqlDescriptor& out = statement.Out();
  for (int i = 0; i < out.Count(); ++i) {
    const XSQLVAR& v = out.Var(i);
    columns.push_back(std::make_unique<TIB_ResultColumn>(
        std::string(v.aliasname, static_cast<std::size_t>(v.aliasname_length)), i, *this));
  }
}

// A name may stand in the text more than once; every occurrence takes the value.
template <typename Assign>
void QueryState::AssignEachOccurrence(int position, Assign assign) {
  const std::string& name = paramNames[static_cast<std::size_t>(position)];
  // With the names A, B, A, a value given to position 0 goes into variables 0 and 2.
  for (std::size_t i = 0; i < paramNames.size(); ++i) {
    if (!SameNameIgnoringCase(paramNames[i], name)) continue;
    XSQLVAR& var = statement.In().Var(static_cast<int>(i));
    ColumnSlot slot = SlotOf(var);
    slot.nullable = true;
    // The slot points at the variable's own buffers, so the assignment writes straight into what
    // the next execute sends.
    slot.data = var.sqldata;
    slot.indicator = var.sqlind;
    assign(slot);
  }
}

void QueryState::AssignParam(int position, std::int32_t v) {
  AssignEachOccurrence(position, [v](ColumnSlot& slot) { AssignInteger(slot, v); });
}

void QueryState::AssignParam(int position, Currency v) {
  AssignEachOccurrence(position, [v](ColumnSlot& slot) { AssignCurrency(slot, v); });
}

const TIB_ResultColumn* QueryState::FindColumn(std::string_view name) const {
  // When two columns share a name, the first one answers.
  for (const auto& c : columns)
    if (SameNameIgnoringCase(c->Name(), name)) return c.get();
  return nullptr;
}

TIB_Param* QueryState::FindParam(std::string_view name) {
  for (const auto& p : params)
    if (SameNameIgnoringCase(p->Name(), name)) return p.get();
  return nullptr;
}

std::int32_t QueryState::ReadInteger(int position) const {
  const XSQLVAR& v = statement.Out().Var(position);
  // NULL reads as 0, and so does a query that is not open.
  if (!active || (v.sqlind && *v.sqlind < 0)) return 0;
  auto unscale = [&](__int128 x) -> std::int32_t {
    // A scaled number drops its decimals toward zero: 1299 with scale -2 gives 12, and -1299 gives
    // -12. The range is checked after the division, so a stored value wider than 32 bits still
    // passes if its whole part fits.
    for (int s = v.sqlscale; s < 0; ++s) x /= 10;
    if (x < INT32_MIN || x > INT32_MAX) throw TargetError("Integer overflow");
    return static_cast<std::int32_t>(x);
  };
  // The low bit of the type only says whether the column admits NULL; it is masked off to leave
  // the type itself.
  switch (v.sqltype & ~1) {
    case SQL_SHORT:
      return unscale(*reinterpret_cast<const std::int16_t*>(v.sqldata));
    case SQL_LONG:
      return unscale(*reinterpret_cast<const std::int32_t*>(v.sqldata));
    case SQL_INT64:
      return unscale(*reinterpret_cast<const std::int64_t*>(v.sqldata));
    case SQL_FLOAT:
      return WholeOfFloating(*reinterpret_cast<const float*>(v.sqldata));
    case SQL_DOUBLE:
      return WholeOfFloating(*reinterpret_cast<const double*>(v.sqldata));
    case SQL_TEXT:
    case SQL_VARYING:
      return WholeOfText(TextOf(v));
    default:
      throw TargetError("The column " + columns[static_cast<std::size_t>(position)]->Name() +
                        " cannot be read as an integer");
  }
}

}  // namespace tarvo::firebird

TIB_Param::TIB_Param(std::string name, int position, tarvo::firebird::QueryState& query)
    : name_(std::move(name)), position_(position), query_(&query) {}

TIB_ResultColumn::TIB_ResultColumn(std::string name, int position, const tarvo::firebird::QueryState& query)
    : name_(std::move(name)), position_(position), query_(&query) {}

void TIB_Param::AsInteger(std::int32_t v) { query_->AssignParam(position_, v); }
void TIB_Param::AsCurrency(Currency v) { query_->AssignParam(position_, v); }

std::int32_t TIB_ResultColumn::AsInteger() const { return query_->ReadInteger(position_); }

TIB_Query::TIB_Query(TIB_Connection& connection, TIB_Transaction& transaction)
    : state_(std::make_unique<QueryState>(connection, transaction)) {}

TIB_Query::~TIB_Query() = default;

void TIB_Query::SQLClear() {
  Close();
  state_->statement.Unprepare();
  state_->lines.clear();
}

void TIB_Query::SQLAdd(std::string line) {
  // A changed text needs a new prepare, which also makes new parameters: values are to be assigned
  // after the last line is added.
  state_->statement.Unprepare();
  state_->active = false;
  state_->lines.push_back(std::move(line));
}

const std::vector<std::string>& TIB_Query::SQL() const { return state_->lines; }
bool TIB_Query::Prepared() const { return state_->statement.Prepared(); }

void TIB_Query::Prepare() {
  // A statement already prepared is kept with its parameters, so repeated runs pay for one
  // prepare.
  if (!Prepared()) state_->Prepare();
}

void TIB_Query::ExecSQL() {
  Close();
  Prepare();
  auto& st = state_->statement;
  tarvo::firebird::TransactionState& transaction = Access::Of(*state_->transaction);
  st.Execute(transaction.Ensure(), true);
  st.CloseCursor();
  // A statement that changes no data has nothing to commit, so the transaction is left as it is.
  if (!st.ChangesData()) return;
  try {
    transaction.AutoCommit();
  } catch (...) {
    transaction.UndoPending();  // a later commit must not write what this one could not
    throw;
  }
}

long TIB_Query::RowsInserted() {
  if (!state_->statement.Prepared()) return 0;
  return state_->statement.InsertedCount();
}

void TIB_Query::Open() {
  // An open query is not run again; to read with new parameter values, Close comes first.
  if (Active()) return;
  Prepare();
  auto& st = state_->statement;
  st.Execute(Access::Of(*state_->transaction).Ensure(), true);
  state_->active = true;
  tarvo::firebird::SqlDescriptor& out = st.Out();
  if (st.CursorOpen()) {
    // The server writes the NULL indicator of a column that admits NULL only; a NOT NULL
    // column of a fetched row (COUNT(*), a constant) holds a value, whatever its indicator held.
    const bool fetched = st.Fetch();
    // Only the first row is fetched. When there is none, every indicator becomes -1, so each
    // column reads as NULL and AsInteger gives 0.
    for (int i = 0; i < out.Count(); ++i)
      if (!fetched || (out.Var(i).sqltype & 1) == 0) *out.Var(i).sqlind = fetched ? 0 : -1;
  }
}

void TIB_Query::Close() {
  // Ends the cursor but not the prepared statement, so the next Open can run it again.
  state_->statement.CloseCursor();
  state_->active = false;
}

bool TIB_Query::Active() const { return state_->active; }

const TIB_ResultColumn& TIB_Query::FieldByName(std::string_view name) const {
  // Nothing is prepared here: the columns exist only after a Prepare, an Open or a call of
  // ParamByName.
  if (const TIB_ResultColumn* c = state_->FindColumn(name)) return *c;
  throw TargetError(tarvo::firebird::FieldNotFound(name));
}

TIB_Param& TIB_Query::ParamByName(std::string_view name) {
  // The parameters are known only from a prepared text, so asking for one may reach the server and
  // start the transaction.
  Prepare();
  if (TIB_Param* p = state_->FindParam(name)) return *p;
  throw TargetError(tarvo::firebird::FieldNotFound(name));
}

void TIB_Query::BeginUpdate() {}
void TIB_Query::EndUpdate(bool /*SingleEventOnly*/) {}
