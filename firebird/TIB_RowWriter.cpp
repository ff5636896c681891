// The row writers (DestClientes, ...): statement texts, the row protocol, the row buffer.
#include <algorithm>
#include <cstdint>

#include "IB_Internal.h"

using namespace tarvo;

using tarvo::firebird::Access;
using tarvo::firebird::RowWriterState;

namespace tarvo::firebird {

RowWriterState::RowWriterState(TIB_Connection& c, TIB_Transaction& t, std::string tableName,
                               std::vector<std::string> names, std::vector<std::string> blanks,
                               const TIB_RowWriter* writer)
    : connection(&c),
      transaction(&t),
      table(std::move(tableName)),
      columnNames(std::move(names)),
      blankIsNull(std::move(blanks)),
      owner(writer) {
  if (columnNames.empty()) throw TargetError("A row writer needs at least one column");
  columns.reserve(columnNames.size());
  for (const auto& n : columnNames) {
    bool blank = std::any_of(blankIsNull.begin(), blankIsNull.end(),
                             [&](const std::string& b) { return SameNameIgnoringCase(b, n); });
    columns.emplace_back(n, blank, writer);
  }
  asked.assign(columns.size(), 0);
  Join(Access::Of(c), this);
}

RowWriterState::~RowWriterState() {
  if (alive) Leave(Access::Of(*connection), this);
}

void RowWriterState::ReleaseHandles() noexcept {
  select.Free();
  insert.Free();
  for (auto& c : columns) Access::SlotOf(c) = nullptr;
  active = false;
  state = TIB_DatasetState::dssInactive;
}

void RowWriterState::ConnectionGone() noexcept {
  select.Forget();
  insert.Forget();
  for (auto& c : columns) Access::SlotOf(c) = nullptr;
  active = false;
  alive = false;
  state = TIB_DatasetState::dssInactive;
}

void RowWriterState::PrepareSelect() {
  if (select.Prepared()) return;
  isc_db_handle* db = Access::Of(*connection).Handle();
  isc_tr_handle* tr = Access::Of(*transaction).Ensure();
  select.Prepare(db, tr, JoinLines(owner->SelectSQL()));
  // The statement counts as prepared only once its columns are known: a later attempt starts
  // again instead of finding no slots.
  try {
    const auto& out = select.Out();
    if (out.Count() != static_cast<int>(columnNames.size()))
      throw TargetError("The select statement of " + table + " does not match its columns");
    slots.clear();
    required.clear();
    for (int i = 0; i < out.Count(); ++i) {
      slots.push_back(SlotOf(out.Var(i)));
      if (!slots.back().nullable) required.push_back(slots.size() - 1);
    }
  } catch (...) {
    select.Unprepare();
    throw;
  }
}

// The insert is prepared once; its parameter buffers, typed as the select described each
// column, hold the row being appended.
void RowWriterState::PrepareInsert() {
  if (insert.Prepared()) return;
  PrepareSelect();
  MappedText mapped = MapParameterNames(JoinLines(owner->InsertSQL()));
  insert.Prepare(Access::Of(*connection).Handle(), Access::Of(*transaction).Ensure(), mapped.sql);
  try {
    BindInsertParameters(mapped.names);
  } catch (...) {
    insert.Unprepare();
    throw;
  }
}

// Points each parameter of the prepared insert at its column's slot.
void RowWriterState::BindInsertParameters(const std::vector<std::string>& names) {
  SqlDescriptor& in = insert.In();
  if (in.Count() != static_cast<int>(names.size()))
    throw TargetError("The insert statement of " + table + " does not match its columns");
  // The column of each parameter, found once.
  std::vector<ColumnSlot*> slotOf;
  slotOf.reserve(names.size());
  for (int p = 0; p < in.Count(); ++p) {
    const std::string& name = names[static_cast<std::size_t>(p)];
    auto it = std::find_if(columnNames.begin(), columnNames.end(),
                           [&](const std::string& n) { return SameNameIgnoringCase(n, name); });
    if (it == columnNames.end()) throw TargetError(FieldNotFound(name));
    slotOf.push_back(&slots[static_cast<std::size_t>(it - columnNames.begin())]);
    BindSlot(*slotOf.back(), in.Var(p));
  }
  in.AllocateBuffers();
  for (int p = 0; p < in.Count(); ++p) {
    slotOf[static_cast<std::size_t>(p)]->data = in.Var(p).sqldata;
    slotOf[static_cast<std::size_t>(p)]->indicator = in.Var(p).sqlind;
  }
  for (std::size_t i = 0; i < columns.size(); ++i) Access::SlotOf(columns[i]) = &slots[i];
}

void RowWriterState::PrepareRows() {
  if (!alive) throw TargetError("Not connected");
  PrepareSelect();
  PrepareInsert();
}

// The row in the slots, inserted alone. When the insert ran but the row could not be checked
// or committed, its change is taken back before the error goes on, so that no later commit
// writes it.
void RowWriterState::InsertAlone() {
  TransactionState& t = Access::Of(*transaction);
  isc_tr_handle* tr = t.Ensure();
  const bool savepoint = rowSavepoint && !t.autoCommit;
  if (savepoint) ExecuteImmediate(Access::Of(*connection).Handle(), tr, "SAVEPOINT TARVO_LINHA");
  insert.Execute(tr, true);
  try {
    const long inserted = insert.InsertedCount();
    if (inserted == 0) throw TargetError("Record was not inserted");
    if (inserted > 1) throw TargetError("Multiple records inserted");
    t.AutoCommit();
  } catch (...) {
    if (savepoint) {
      try {
        ExecuteImmediate(Access::Of(*connection).Handle(), tr, "ROLLBACK TO SAVEPOINT TARVO_LINHA");
      } catch (...) {
        t.broken = true;  // the row could not be taken back: nothing more may be committed
      }
    } else {
      t.UndoPending();
    }
    throw;
  }
}

}  // namespace tarvo::firebird

namespace {

std::vector<std::string> SelectLines(const std::string& t, const std::vector<std::string>& c) {
  std::vector<std::string> l;
  l.push_back("SELECT " + c[0]);
  for (std::size_t i = 1; i < c.size(); ++i) l.push_back("     , " + c[i]);
  l.push_back("FROM " + t);
  return l;
}

// Column lists of one column put the key's marker and the closing parenthesis on one line.
std::vector<std::string> InsertLines(const std::string& t, const std::vector<std::string>& c) {
  const std::size_t n = c.size();
  std::vector<std::string> l;
  l.push_back("INSERT INTO " + t + "(");
  if (n == 1) {
    l.push_back("   " + c[0] + ") /*PK*/");
  } else {
    l.push_back("   " + c[0] + ", /*PK*/");
    for (std::size_t i = 1; i + 1 < n; ++i) l.push_back("   " + c[i] + ",");
    l.push_back("   " + c[n - 1] + ")");
  }
  l.push_back("VALUES (");
  for (std::size_t i = 0; i + 1 < n; ++i) l.push_back("   :" + c[i] + ",");
  l.push_back("   :" + c[n - 1] + ")");
  return l;
}

std::vector<std::string> EditLines(const std::string& t, const std::vector<std::string>& c) {
  const std::size_t n = c.size();
  std::vector<std::string> l;
  l.push_back("UPDATE " + t + " " + t + " SET");
  if (n == 1) {
    l.push_back("   " + t + "." + c[0] + " = :" + c[0] + " /*PK*/");
  } else {
    l.push_back("   " + t + "." + c[0] + " = :" + c[0] + ", /*PK*/");
    for (std::size_t i = 1; i + 1 < n; ++i) l.push_back("   " + t + "." + c[i] + " = :" + c[i] + ",");
    l.push_back("   " + t + "." + c[n - 1] + " = :" + c[n - 1]);
  }
  l.push_back("WHERE");
  l.push_back("   CODIGO = :OLD_CODIGO");
  return l;
}

std::vector<std::string> DeleteLines(const std::string& t) {
  return {"DELETE FROM " + t + " " + t, "WHERE", "   CODIGO = :OLD_CODIGO"};
}

}  // namespace

TIB_Column::TIB_Column(std::string name, bool blankIsNull, const TIB_RowWriter* owner)
    : name_(std::move(name)), blankIsNull_(blankIsNull), owner_(owner) {}

const std::string& TIB_Column::FieldName() const { return name_; }

bool TIB_Column::IsNull() const { return !slot_ || !slot_->indicator || *slot_->indicator < 0; }

void TIB_Column::CheckWritable() const {
  if (!slot_ || owner_->State() != TIB_DatasetState::dssInsert) throw TargetError("Dataset not in edit or insert mode");
}

void TIB_Column::Clear() {
  CheckWritable();
  slot_->cutFrom = 0;
  tarvo::firebird::SetNull(*slot_);
}
void TIB_Column::AsString(std::string_view utf8) {
  CheckWritable();
  slot_->cutFrom = 0;
  tarvo::firebird::AssignString(*slot_, utf8, blankIsNull_);
}
void TIB_Column::AsString(const CodedText& text) {
  CheckWritable();
  slot_->cutFrom = 0;
  tarvo::firebird::AssignText(*slot_, text, blankIsNull_);
}
void TIB_Column::AsInteger(std::int32_t v) {
  CheckWritable();
  slot_->cutFrom = 0;
  tarvo::firebird::AssignInteger(*slot_, v);
}
void TIB_Column::AsCurrency(Currency v) {
  CheckWritable();
  slot_->cutFrom = 0;
  tarvo::firebird::AssignCurrency(*slot_, v);
}

TIB_RowWriter::TIB_RowWriter(TIB_Connection& connection, TIB_Transaction& transaction, std::string table,
                             std::vector<std::string> columns, std::vector<std::string> blankIsNull)
    : state_(std::make_unique<RowWriterState>(connection, transaction, std::move(table), std::move(columns),
                                              std::move(blankIsNull), this)) {}

TIB_RowWriter::~TIB_RowWriter() = default;

const std::string& TIB_RowWriter::Table() const { return state_->table; }

std::vector<std::string> TIB_RowWriter::SelectSQL() const { return SelectLines(state_->table, state_->columnNames); }
std::vector<std::string> TIB_RowWriter::InsertSQL() const { return InsertLines(state_->table, state_->columnNames); }
std::vector<std::string> TIB_RowWriter::EditSQL() const { return EditLines(state_->table, state_->columnNames); }
std::vector<std::string> TIB_RowWriter::DeleteSQL() const { return DeleteLines(state_->table); }

void TIB_RowWriter::Open() {
  auto& s = *state_;
  if (s.active) return;
  if (!s.alive) throw TargetError("Not connected");
  s.PrepareSelect();
  // The rows of the select are not used: the cursor is closed once it has run.
  isc_tr_handle* tr = Access::Of(*s.transaction).Ensure();
  s.select.Execute(tr, false);
  s.select.CloseCursor();
  s.active = true;
  s.state = TIB_DatasetState::dssBrowse;
}

void TIB_RowWriter::Prepare() { state_->PrepareRows(); }

bool TIB_RowWriter::Active() const { return state_->active; }
TIB_DatasetState TIB_RowWriter::State() const { return state_->state; }

void TIB_RowWriter::Append() {
  auto& s = *state_;
  if (s.state == TIB_DatasetState::dssInsert) Post();
  if (!s.active) Open();
  s.PrepareInsert();
  // Every parameter is a column's: the indicators, side by side, are the slots' NULL marks.
  s.insert.In().SetAllNull();
  for (auto& slot : s.slots) slot.cutFrom = 0;
  s.state = TIB_DatasetState::dssInsert;
}

TIB_Column& TIB_RowWriter::FieldByName(std::string_view name) {
  auto& s = *state_;
  for (std::size_t i = 0; i < s.columns.size(); ++i)
    if (SameNameIgnoringCase(s.columns[i].FieldName(), name)) {
      s.asked[i] = 1;  // a column the rules may set: a block carries it
      return s.columns[i];
    }
  throw TargetError(tarvo::firebird::FieldNotFound(name));
}

void TIB_RowWriter::Post() {
  auto& s = *state_;
  if (s.state != TIB_DatasetState::dssInsert) return;
  for (std::size_t i : s.required)
    if (*s.slots[i].indicator < 0) throw TargetError(s.columnNames[i] + " is a required field");
  std::vector<TIB_CutText> cuts;
  for (std::size_t i = 0; i < s.slots.size(); ++i) {
    const tarvo::firebird::ColumnSlot& slot = s.slots[i];
    if (slot.cutFrom != 0)
      cuts.push_back({s.columnNames[i], slot.cutFrom, slot.length, slot.cutText, tarvo::firebird::SlotText(slot)});
  }
  // The key is only wanted to name a cut text.
  std::string key = cuts.empty() ? std::string() : tarvo::firebird::SlotText(s.slots.front());
  if (s.sink) s.sink->Take(s, key, cuts);
  else s.InsertAlone();
  s.state = TIB_DatasetState::dssBrowse;
}

void TIB_RowWriter::SetSink(TIB_RowSink* sink) { state_->sink = sink; }

TIB_RowSource& TIB_RowWriter::Rows() { return *state_; }

void TIB_RowWriter::SetRowSavepoint(bool rowSavepoint) { state_->rowSavepoint = rowSavepoint; }

void TIB_RowWriter::Cancel() {
  if (state_->state == TIB_DatasetState::dssInsert) state_->state = TIB_DatasetState::dssBrowse;
}
