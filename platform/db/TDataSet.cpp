/*
 * Holds the rows of an open dataset in a store and gives its fields one current record to read and
 * write. Opening fills the store through InternalOpen, binds each field to a column and enters
 * browse state; moves change an index into the store. Edit and insert work on a separate buffer,
 * which Post hands to InternalPost before changing the store and Cancel drops. In browse state
 * values come from activeRow_, while editing from the buffer, so RefreshActiveRow must follow each
 * change of state, index or rows. Attached data sources hear of changes through DataEvent, which
 * holds them back while controls are disabled.
 */
#include "platform/db/TDataSet.h"

#include <algorithm>

#include "platform/db/FieldConvert.h"
#include "platform/db/TDataSource.h"
#include "rtl/Exceptions.h"

using brivel::db::RowRef;

namespace {
bool IsAutoDataField(const TField& f) {
  return f.FieldKind() == TFieldKind::fkData;
}
}  // namespace

TDataSet::TDataSet(QObject* owner) : QObject(owner) {}

TDataSet::~TDataSet() {
  // Walks sources_ itself, not a copy, so DataSetDestroyed must not detach the source from here.
  for (TDataSource* s : sources_) s->DataSetDestroyed();
}

TField& TDataSet::AddField(const QString& name, TFieldType type, int size, TFieldKind kind) {
  if (Active()) DatabaseError(QStringLiteral("No se pueden añadir campos a un conjunto de datos abierto"));
  // One data field added by hand makes the list persistent: BindFields then stops building fields
  // from fieldDefs_. Calculated and lookup fields do not have this effect.
  if (kind == TFieldKind::fkData) persistentFields_ = true;
  return fields_.Add(std::make_unique<TField>(this, name, type, size, kind));
}

TField* TDataSet::FieldByName(const QString& name) const {
  if (TField* f = fields_.FindField(name)) return f;
  // DatabaseError throws on both of its paths, so no return is needed after it.
  DatabaseError(QStringLiteral("Campo '%1' no encontrado").arg(name));
}

void TDataSet::DatabaseError(const QString& message) const {
  if (Name().isEmpty()) throw rtl::EDatabaseError(message);
  throw rtl::EDatabaseError(Name() + QStringLiteral(": ") + message);
}

void TDataSet::CheckActive() const {
  if (!Active())
    DatabaseError(QStringLiteral("No se puede realizar esta operación en un conjunto de datos cerrado"));
}

std::vector<TFieldType> TDataSet::ColumnTypes() const {
  std::vector<TFieldType> types;
  types.reserve(fieldDefs_.size());
  for (const TFieldDef& d : fieldDefs_) types.push_back(d.DataType);
  return types;
}

// --- Opening ---------------------------------------------------------------------------------

void TDataSet::SetActive(bool value) {
  if (value)
    Open();
  else
    Close();
}

void TDataSet::Open() {
  if (Active()) return;
  Fire(BeforeOpen);
  // When InternalOpen or BindFields raises, the store is emptied and the state is still
  // dsInactive, so the open can be tried again. BeforeOpen runs before the try, with nothing to
  // undo yet.
  try {
    InternalOpen();
    BindFields();
  } catch (...) {
    store_.Reset({});
    throw;
  }
  current_ = 0;
  bof_ = true;
  eof_ = store_.Count() == 0;
  modified_ = false;
  SetState(TDataSetState::dsBrowse);
  // Must come after SetState, because it gives a row only in dsBrowse; CalculateFields in turn
  // reads the fields through that row.
  RefreshActiveRow();
  CalculateFields();
  DataEvent(TDataEvent::deLayoutChange);
  DataEvent(TDataEvent::deDataSetChange);
  Fire(AfterOpen);
}

// Matches fields to fieldDefs_ and gives each its column_. For a data field that is the position
// in fieldDefs_, for the others a slot in calcValues_, counted separately: with definitions A and
// B plus two calculated fields, A and B get 0 and 1, and the calculated ones also get 0 and 1.
void TDataSet::BindFields() {
  int calcSlot = 0;
  if (!persistentFields_) {
    // Keep the fields whose name and type did not change, so pointers taken before survive a reopen.
    std::vector<std::unique_ptr<TField>> old;
    std::vector<std::unique_ptr<TField>> others;
    // Data fields are rebuilt in the order of the definitions; calculated and lookup fields are
    // set aside and put back behind them.
    for (auto& f : fields_.fields_) (IsAutoDataField(*f) ? old : others).push_back(std::move(f));
    fields_.fields_.clear();
    for (const TFieldDef& d : fieldDefs_) {
      auto same = std::find_if(old.begin(), old.end(), [&](const auto& f) {
        // Fields already taken over are null in old, hence the test of f. A second definition of
        // the same name therefore gets a field of its own instead of an empty pointer.
        return f && f->FieldName().compare(d.Name, Qt::CaseInsensitive) == 0 && f->DataType() == d.DataType;
      });
      if (same != old.end()) {
        (*same)->size_ = d.Size;
        fields_.fields_.push_back(std::move(*same));
      } else {
        fields_.fields_.push_back(std::make_unique<TField>(this, d.Name, d.DataType, d.Size));
      }
    }
    for (auto& f : others) fields_.fields_.push_back(std::move(f));
    fields_.Renumber();
  }
  dataColumns_ = static_cast<int>(fieldDefs_.size());
  for (const auto& f : fields_) {
    if (f->FieldKind() != TFieldKind::fkData) {
      f->column_ = calcSlot++;
      continue;
    }
    const auto def = std::find_if(fieldDefs_.begin(), fieldDefs_.end(), [&](const TFieldDef& d) {
      return d.Name.compare(f->FieldName(), Qt::CaseInsensitive) == 0;
    });
    // Reached only with persistent fields: one whose column the data does not have makes the open
    // fail.
    if (def == fieldDefs_.end())
      DatabaseError(QStringLiteral("Campo '%1' no encontrado").arg(f->FieldName()));
    f->column_ = static_cast<int>(def - fieldDefs_.begin());
    f->type_ = def->DataType;
    f->size_ = def->Size;
    // The flags are only ever switched on here, so what was set by hand stays, and a flag taken
    // from one open also stays for the next.
    f->Required = f->Required || def->Required;
    f->ReadOnly = f->ReadOnly || def->ReadOnly;
    f->IsKey = f->IsKey || def->IsKey;
  }
  calcValues_.assign(calcSlot, QVariant());
}

// Lends the rows to a dataset that is still closed for one round of RowsFetched. Skipped when
// there is no source to show them, controls are disabled or no row has come yet.
void TDataSet::ShowFetchedRows(brivel::db::RowStore& rows, const std::vector<TFieldDef>& defs) {
  if (state_ != TDataSetState::dsInactive || sources_.empty() || disableCount_ > 0 || rows.Count() == 0)
    return;
  fieldDefs_ = defs;
  try {
    BindFields();
  } catch (const rtl::Exception&) {
    return;  // the open raises it itself
  }
  // Back to closed, with the rows where they were, also when a paint raises.
  class Shown final {
   public:
    Shown(TDataSet& ds, brivel::db::RowStore& rows) : ds_(ds), rows_(rows) {
      std::swap(ds_.store_, rows_);
      // Set directly, not with SetState, so the links get no state event and do not take the
      // dataset for open.
      ds_.state_ = TDataSetState::dsBrowse;
      ds_.current_ = 0;
      ds_.bof_ = true;
      ds_.eof_ = false;
      ds_.RefreshActiveRow();
    }
    ~Shown() {
      // Undoes the constructor. activeRow_ is dropped because its row goes back to the caller with
      // the swap, and the second RowsFetched finds the dataset closed again.
      ds_.state_ = TDataSetState::dsInactive;
      ds_.activeRow_ = nullptr;
      ds_.bof_ = ds_.eof_ = true;
      std::swap(ds_.store_, rows_);
      ds_.TellRowsFetched();
    }

   private:
    TDataSet& ds_;
    brivel::db::RowStore& rows_;
  } shown(*this, rows);
  TellRowsFetched();
}

// For rows that are already in the store, from index first on. If they are the first rows, the
// cursor is put on record 0 without scroll handlers and the links get a full change.
void TDataSet::TellRowsAppended(std::size_t first, std::size_t count) {
  if (count == 0) return;
  RefreshActiveRow();
  if (first == 0) {
    MoveTo(0, false, true, false);
    DataEvent(TDataEvent::deDataSetChange);
    return;
  }
  // There are now rows behind the current one, so the end is no longer reached.
  eof_ = false;
  // DataEvent only notes the change here; EnableControls sends it later as one full change.
  if (disableCount_ > 0) {
    DataEvent(TDataEvent::deDataSetChange);
    return;
  }
  // Goes over a copy, since a handler may attach or detach sources meanwhile.
  for (TDataSource* s : std::vector<TDataSource*>(sources_))
    s->RowsAppended(static_cast<int>(first), static_cast<int>(count));
}

// Blocks until WaitForRows reports that nothing more is coming. Last, Locate and Lookup need this,
// as they must see the whole result.
void TDataSet::FetchAll() {
  while (WaitForRows()) {
  }
}

// Takes over the arrived rows and puts them behind the present ones, so current_ keeps its
// meaning. Does nothing on a closed dataset.
void TDataSet::AppendArrivedRows(brivel::db::RowStore&& rows) {
  if (rows.Count() == 0 || state_ == TDataSetState::dsInactive) return;
  // Read before Absorb, which changes the count: with 200 rows present and 50 arriving, the links
  // are told first 200, count 50.
  const int first = static_cast<int>(store_.Count());
  const int count = static_cast<int>(rows.Count());
  const bool wasEmpty = first == 0;
  store_.Absorb(std::move(rows));
  // Only a browsing, empty dataset moves to the first new row. During an insert into an empty
  // dataset the buffer and the state stay as they are.
  if (wasEmpty && state_ == TDataSetState::dsBrowse) {
    current_ = 0;
    bof_ = true;
    eof_ = false;
    RefreshActiveRow();
    CalculateFields();
    DataEvent(TDataEvent::deDataSetChange);
  } else {
    for (TDataSource* s : std::vector<TDataSource*>(sources_)) s->RowsAppended(first, count);
  }
  Fire(OnRowsArrived);
}

void TDataSet::TellRowsFetched() {
  for (TDataSource* s : std::vector<TDataSource*>(sources_)) s->RowsFetched();
}

void TDataSet::Close() {
  if (!Active()) return;
  Fire(BeforeClose);
  // A pending edit is thrown away without Post and without the cancel handlers.
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) {
    buffer_.clear();
    changed_.clear();
  }
  InternalClose();
  store_.Reset({});
  // The pointer refers to a row of the store just emptied, so it must not outlive it.
  activeRow_ = nullptr;
  current_ = 0;
  bof_ = eof_ = true;
  SetState(TDataSetState::dsInactive);
  DataEvent(TDataEvent::deDataSetChange);
  Fire(AfterClose);
}

void TDataSet::SetReadOnly(bool value) {
  // Cancels a pending edit first; otherwise it could still be posted after the dataset became
  // read-only.
  if (value && (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)) Cancel();
  readOnly_ = value;
  DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::SetState(TDataSetState state) {
  state_ = state;
  DataEvent(TDataEvent::deUpdateState);
}

// --- Navigation ------------------------------------------------------------------------------

void TDataSet::RefreshActiveRow() {
  // Outside dsBrowse activeRow_ is null, and that is what makes FieldValue and CurrentValues turn
  // to buffer_ during edit and insert.
  const bool browsing = state_ == TDataSetState::dsBrowse;
  activeRow_ = browsing && current_ < store_.Count() ? store_.Row(current_) : nullptr;
}

// Common end of all moves. The index is not checked and a pending edit is not posted: both are up
// to the caller. A BeforeScroll handler that raises stops the move before anything changed.
void TDataSet::MoveTo(std::size_t index, bool fireScroll, bool bof, bool eof) {
  if (fireScroll) Fire(BeforeScroll);
  current_ = index;
  // The flags are set before the scroll is announced, so links (navigators) read the new ones.
  bof_ = bof;
  eof_ = eof;
  RefreshActiveRow();
  CalculateFields();
  DataEvent(TDataEvent::deDataSetScroll);
  if (fireScroll) Fire(AfterScroll);
}

void TDataSet::Resync(std::size_t index) {
  // Keeps the position as near as possible: index 9 with 5 rows left becomes 4, and an empty store
  // gives 0. No scroll handlers are fired.
  current_ = std::min(index, store_.Count() == 0 ? 0 : store_.Count() - 1);
  RefreshActiveRow();
  CalculateFields();
  bof_ = eof_ = store_.Count() == 0;
  DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::First() {
  CheckBrowseMode();
  if (store_.Count() > 0) {
    MoveTo(0, true, true, false);
  } else {
    bof_ = eof_ = true;
  }
}

void TDataSet::Last() {
  CheckBrowseMode();
  // The last row is known only when all rows are here.
  FetchAll();
  if (store_.Count() > 0) {
    MoveTo(store_.Count() - 1, true, false, true);
  } else {
    bof_ = eof_ = true;
  }
}

void TDataSet::Next() {
  CheckBrowseMode();
  // On the last row present, waits until a further one arrives or none will: at index 9 of 10
  // rows, an eleventh ends the wait and the move goes to index 10.
  while (current_ + 1 >= store_.Count() && WaitForRows()) {
  }
  if (current_ + 1 < store_.Count()) {
    MoveTo(current_ + 1, true, false, false);
  } else if (!eof_) {
    // The end is a state of its own: the first Next on the last row sets eof_ and keeps the
    // record, further ones do nothing.
    eof_ = true;
    DataEvent(TDataEvent::deDataSetScroll);  // the links see the end of the data
  }
}

void TDataSet::Prior() {
  CheckBrowseMode();
  if (current_ > 0 && store_.Count() > 0) {
    MoveTo(current_ - 1, true, false, false);
  } else if (!bof_) {
    bof_ = true;
    DataEvent(TDataEvent::deDataSetScroll);
  }
}

// Returns the moves really made, negative when going back. The step that only sets eof_ or bof_ is
// not counted: MoveBy(5) on the last but one row returns 1.
int TDataSet::MoveBy(int distance) {
  int moved = 0;
  for (; distance > 0 && !eof_; --distance) {
    Next();
    if (!eof_) ++moved;
  }
  for (; distance < 0 && !bof_; ++distance) {
    Prior();
    if (!bof_) --moved;
  }
  return moved;
}

// Counts from 1; -1 when closed, empty or inserting, as a new record has no place in the store
// yet.
int TDataSet::RecNo() const {
  if (state_ == TDataSetState::dsInactive || state_ == TDataSetState::dsInsert || store_.Count() == 0)
    return -1;
  return static_cast<int>(current_) + 1;
}

void TDataSet::SetRecNo(int recNo) {
  CheckBrowseMode();
  if (store_.Count() == 0) return;
  // Out of range numbers go to the nearest end: with 10 rows, 0 gives index 0 and 99 gives index
  // 9.
  const std::size_t index = static_cast<std::size_t>(std::clamp(recNo, 1, RecordCount()) - 1);
  if (index != current_) MoveTo(index, true, false, false);
  bof_ = eof_ = false;
}

// Splits names such as "A; B", ignoring blanks around them and empty parts. An unknown name raises
// through FieldByName.
std::vector<TField*> TDataSet::KeyFieldList(const QString& names) const {
  std::vector<TField*> keys;
  for (const QString& name : names.split(u';', Qt::SkipEmptyParts))
    keys.push_back(FieldByName(name.trimmed()));
  return keys;
}

// Null for calculated and lookup fields, since the store holds data columns only.
QVariant TDataSet::StoredValue(std::size_t index, const TField& field) const {
  if (field.FieldKind() != TFieldKind::fkData) return {};
  return store_.Layout().Value(store_.Row(index), field.column_);
}

// True when every key field agrees; with no key fields any row matches. Null equals only null, and
// a key without a value in the list counts as null. The options affect text fields alone, and
// loPartialKey applies to each text key, not just the last.
bool TDataSet::Matches(std::size_t index, const std::vector<TField*>& keys, const QVariantList& values,
                       TLocateOptions options) const {
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const TField& f = *keys[k];
    const QVariant stored = StoredValue(index, f);
    const QVariant& wanted = k < static_cast<std::size_t>(values.size()) ? values[k] : QVariant();
    if (stored.isNull() || wanted.isNull()) {
      if (stored.isNull() != wanted.isNull()) return false;
      continue;
    }
    if (brivel::db::IsTextType(f.DataType())) {
      const Qt::CaseSensitivity cs =
          HasOption(options, TLocateOption::loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
      const QString s = stored.toString();
      const QString w = wanted.toString();
      const bool ok =
          HasOption(options, TLocateOption::loPartialKey) ? s.startsWith(w, cs) : s.compare(w, cs) == 0;
      if (!ok) return false;
      continue;
    }
    QVariant coerced;
    // The wanted value is brought to the field's type first, so that the comparison is between
    // like types. A value that cannot be converted matches nothing.
    if (!brivel::db::CoerceValue(f.DataType(), wanted, coerced) || coerced != stored) return false;
  }
  return true;
}

// Searches from the first row, not from the current one, and stops at the first match. Without a
// match the cursor stays, though a pending edit has been posted.
bool TDataSet::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options) {
  CheckActive();
  CheckBrowseMode();
  FetchAll();
  const std::vector<TField*> keys = KeyFieldList(keyFields);
  const QVariantList values =
      keyValues.typeId() == QMetaType::QVariantList ? keyValues.toList() : QVariantList{keyValues};
  for (std::size_t i = 0; i < store_.Count(); ++i) {
    if (!Matches(i, keys, values, options)) continue;
    MoveTo(i, true, false, false);
    return true;
  }
  return false;
}

// Reads another record without moving the cursor or posting, so values still in the edit buffer
// are not seen. One result field gives its value, several give a list in the order named, no match
// gives null.
QVariant TDataSet::Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields) {
  CheckActive();
  FetchAll();
  const std::vector<TField*> keys = KeyFieldList(keyFields);
  const std::vector<TField*> results = KeyFieldList(resultFields);
  const QVariantList values =
      keyValues.typeId() == QMetaType::QVariantList ? keyValues.toList() : QVariantList{keyValues};
  for (std::size_t i = 0; i < store_.Count(); ++i) {
    if (!Matches(i, keys, values, 0)) continue;
    if (results.size() == 1) return StoredValue(i, *results[0]);
    QVariantList out;
    for (TField* r : results) out << StoredValue(i, *r);
    return out;
  }
  return {};
}

TBookmark TDataSet::GetBookmark() const {
  if (!Active() || state_ == TDataSetState::dsInsert || store_.Count() == 0) return {};
  // The row's id, not its index, so the bookmark still finds the row when others are inserted or
  // deleted before it.
  return {store_.Id(current_)};
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) const {
  return !bookmark.IsNull() && store_.IndexOf(bookmark.id).has_value();
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  CheckActive();
  CheckBrowseMode();
  // Looked up after CheckBrowseMode, because posting an insert can shift the indexes.
  const auto index = bookmark.IsNull() ? std::nullopt : store_.IndexOf(bookmark.id);
  if (!index) DatabaseError(QStringLiteral("Registro no encontrado"));
  MoveTo(*index, true, false, false);
}

// Calls nest with the disable count: only the last one sends, and however many changes were held
// back, the links get one state and one data event. A surplus call is ignored.
void TDataSet::EnableControls() {
  if (disableCount_ == 0) return;
  if (--disableCount_ == 0 && pendingChange_) {
    pendingChange_ = false;
    DataEvent(TDataEvent::deUpdateState);
    DataEvent(TDataEvent::deDataSetChange);
  }
}

void TDataSet::AttachDataSource(TDataSource* source) {
  if (std::find(sources_.begin(), sources_.end(), source) == sources_.end()) sources_.push_back(source);
}

void TDataSet::DetachDataSource(TDataSource* source) {
  std::erase(sources_, source);
}

void TDataSet::DataEvent(TDataEvent event, TField* field) {
  if (sources_.empty()) return;
  // deUpdateRecord passes even when controls are disabled: Post relies on it to collect what the
  // controls have not written yet.
  if (disableCount_ > 0 && event != TDataEvent::deUpdateRecord) {
    pendingChange_ = true;
    return;
  }
  const std::vector<TDataSource*> sources = sources_;  // a handler may detach a source
  for (TDataSource* s : sources) s->DataEvent(event, field);
}

// --- Editing ---------------------------------------------------------------------------------

std::vector<QVariant> TDataSet::CurrentValues() const {
  std::vector<QVariant> values(dataColumns_);
  if (activeRow_)
    for (int c = 0; c < dataColumns_; ++c) values[c] = store_.Layout().Value(activeRow_, c);
  else if (!buffer_.empty())
    values = buffer_;
  return values;
}

void TDataSet::BeginEdit(TDataSetState state, std::size_t insertIndex) {
  // The values are copied before the state changes, as RefreshActiveRow below clears activeRow_.
  // An insert starts with all columns null.
  buffer_ = state == TDataSetState::dsEdit ? CurrentValues() : std::vector<QVariant>(dataColumns_);
  changed_.assign(dataColumns_, false);
  insertIndex_ = insertIndex;
  modified_ = false;
  SetState(state);
  RefreshActiveRow();
}

void TDataSet::Edit() {
  CheckActive();
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return;
  // There is no record to edit in an empty dataset, so this becomes an insert.
  if (store_.Count() == 0) {
    Insert();
    return;
  }
  if (!CanModify())
    DatabaseError(QStringLiteral("No se puede modificar un conjunto de datos de solo lectura"));
  Fire(BeforeEdit);
  BeginEdit(TDataSetState::dsEdit, current_);
  CalculateFields();
  DataEvent(TDataEvent::deRecordChange);
  Fire(AfterEdit);
}

void TDataSet::Insert() {
  BeginInsert(store_.Count() == 0 ? 0 : current_);
}

void TDataSet::Append() {
  BeginInsert(store_.Count());
}

void TDataSet::BeginInsert(std::size_t index) {
  CheckActive();
  CheckBrowseMode();
  if (!CanModify())
    DatabaseError(QStringLiteral("No se puede modificar un conjunto de datos de solo lectura"));
  Fire(BeforeInsert);
  BeginEdit(TDataSetState::dsInsert, index);
  bof_ = eof_ = false;
  // OnNewRecord can fill in defaults, as the state is already dsInsert. If it raises, the new
  // record is cancelled and the error passed on.
  try {
    Fire(OnNewRecord);
  } catch (...) {
    Cancel();
    throw;
  }
  // Defaults set by OnNewRecord do not count as a modification; Post stores an inserted record
  // regardless.
  modified_ = false;
  CalculateFields();
  DataEvent(TDataEvent::deDataSetChange);
  Fire(AfterInsert);
}

void TDataSet::CheckRequiredFields() const {
  for (const auto& f : fields_) {
    // Read-only fields are exempt, since SetFieldValue would not let anyone fill them.
    if (f->FieldKind() != TFieldKind::fkData || !f->Required || f->ReadOnly) continue;
    if (buffer_[f->column_].isNull())
      throw rtl::EDatabaseError(QStringLiteral("El campo '%1' debe tener un valor").arg(f->DisplayLabel()));
  }
}

// Lets the links write their pending values, then runs BeforePost, then checks required fields, so
// the check sees the final values. If any of these or InternalPost raises, the dataset stays in
// edit or insert state with its buffer.
void TDataSet::Post() {
  CheckActive();
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  DataEvent(TDataEvent::deUpdateRecord);
  Fire(BeforePost);
  CheckRequiredFields();
  const bool inserting = state_ == TDataSetState::dsInsert;
  // An edit that changed nothing skips the store but still ends in browse state and fires
  // AfterPost.
  if (inserting || modified_) {
    const RowRef newRow = store_.Store(buffer_);
    if (inserting) {
      // The id is reserved beforehand so that InternalPost and the store know the new row by the
      // same one.
      const std::uint32_t id = store_.ReserveId();
      InternalPost(TUpdateKind::ukInsert, insertIndex_, id, nullptr, newRow);
      store_.Reinsert(insertIndex_, newRow, id);
      current_ = std::min(insertIndex_, store_.Count() - 1);
    } else {
      // Called before Replace, while the store still has the old row to pass along.
      InternalPost(TUpdateKind::ukModify, current_, store_.Id(current_), store_.Row(current_), newRow);
      store_.Replace(current_, newRow);
    }
  }
  buffer_.clear();
  changed_.clear();
  modified_ = false;
  SetState(TDataSetState::dsBrowse);
  RefreshActiveRow();
  CalculateFields();
  DataEvent(TDataEvent::deDataSetChange);
  Fire(AfterPost);
}

void TDataSet::Cancel() {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  Fire(BeforeCancel);
  buffer_.clear();
  changed_.clear();
  modified_ = false;
  // BeginEdit did not move current_, so a cancelled insert returns to the record it started from.
  SetState(TDataSetState::dsBrowse);
  RefreshActiveRow();
  bof_ = eof_ = store_.Count() == 0;
  CalculateFields();
  DataEvent(TDataEvent::deDataSetChange);
  Fire(AfterCancel);
}

void TDataSet::Delete() {
  CheckActive();
  // The new record was never stored, so cancelling it is all there is to delete.
  if (state_ == TDataSetState::dsInsert) {
    Cancel();
    return;
  }
  if (store_.Count() == 0)
    DatabaseError(QStringLiteral("No se puede realizar esta operación en un conjunto de datos vacío"));
  if (!CanModify())
    DatabaseError(QStringLiteral("No se puede modificar un conjunto de datos de solo lectura"));
  if (state_ == TDataSetState::dsEdit) Cancel();
  Fire(BeforeDelete);
  InternalDelete(current_, store_.Id(current_), store_.Row(current_));
  store_.Remove(current_);
  // After deleting the last row the cursor steps back: index 4 of 5 rows becomes 3. Elsewhere the
  // index stays and now means the following row.
  if (current_ >= store_.Count() && current_ > 0) current_ = store_.Count() - 1;
  bof_ = eof_ = store_.Count() == 0;
  RefreshActiveRow();
  CalculateFields();
  DataEvent(TDataEvent::deDataSetChange);
  Fire(AfterDelete);
  Fire(AfterScroll);
}

// Moving off a record saves it. When Post raises, the calling move or search is abandoned too.
void TDataSet::CheckBrowseMode() {
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) Post();
}

void TDataSet::Refresh() {
  CheckActive();
  CheckBrowseMode();
  Fire(BeforeRefresh);
  const std::size_t index = current_;
  InternalOpen();
  // With the cursor on index 150 and only 100 rows back so far, this waits for more; if the result
  // has become shorter, Resync goes to its last row.
  while (store_.Count() <= index && WaitForRows()) {
  }  // back on the same record, also when the rows arrive later
  BindFields();
  Resync(index);
  bof_ = false;
  eof_ = store_.Count() == 0;
  Fire(AfterRefresh);
}

// --- Field values ----------------------------------------------------------------------------

QVariant TDataSet::FieldValue(const TField& field) const {
  // Calculated and lookup values exist for the current record only; an unbound or out of range
  // slot reads as null.
  if (field.FieldKind() != TFieldKind::fkData)
    return field.column_ >= 0 && field.column_ < static_cast<int>(calcValues_.size())
               ? calcValues_[field.column_]
               : QVariant();
  if (field.column_ < 0) return {};
  if (activeRow_) return store_.Layout().Value(activeRow_, field.column_);
  if (!buffer_.empty()) return buffer_[field.column_];
  return {};
}

// Value of any row without moving the cursor. The row being edited shows its buffer, other rows
// the store; during an insert the indexes still count stored rows only.
QVariant TDataSet::ValueAt(std::size_t index, const TField& field) const {
  const bool editingThis = state_ == TDataSetState::dsEdit && index == current_;
  // calcValues_ covers just the current record, so a lookup for another row is worked out here
  // from that row's keys. Fields computed by OnCalcFields are null there.
  if (field.FieldKind() == TFieldKind::fkLookup && index != current_) {
    if (!field.LookupDataSet || !field.LookupDataSet->Active()) return {};
    QVariantList keys;
    for (TField* k : KeyFieldList(field.KeyFields)) keys << ValueAt(index, *k);
    return field.LookupDataSet->Lookup(field.LookupKeyFields, keys, field.LookupResultField);
  }
  if (field.FieldKind() != TFieldKind::fkData) return index == current_ ? FieldValue(field) : QVariant();
  if (editingThis || field.column_ < 0 || index >= store_.Count())
    return editingThis ? FieldValue(field) : QVariant();
  return store_.Layout().Value(store_.Row(index), field.column_);
}

QString TDataSet::DisplayTextAt(std::size_t index, const TField& field) const {
  return brivel::db::FormatValue(field.DataType(), ValueAt(index, field), field.DisplayFormat,
                                 field.Currency);
}

QVariant TDataSet::OldFieldValue(const TField& field) const {
  if (field.FieldKind() != TFieldKind::fkData || field.column_ < 0) return {};
  if (state_ == TDataSetState::dsInsert || store_.Count() == 0 || !Active()) return {};
  // The derived class decides what the original row is; null from it gives a null value.
  const RowRef original = OriginalRow(store_.Id(current_), store_.Row(current_));
  return original ? store_.Layout().Value(original, field.column_) : QVariant();
}

// changed_ is empty outside edit and insert, so the answer is then false. Assigning an equal value
// also counts as a change.
bool TDataSet::FieldChanged(const TField& field) const {
  return field.FieldKind() == TFieldKind::fkData && field.column_ >= 0 &&
         field.column_ < static_cast<int>(changed_.size()) && changed_[field.column_];
}

void TDataSet::SetFieldValue(TField& field, const QVariant& value) {
  if (field.FieldKind() != TFieldKind::fkData) {
    // These fields can be written only while OnCalcFields runs. The early return also skips
    // CalculateFields, which would otherwise call that handler again from within itself.
    if (state_ != TDataSetState::dsCalcFields)
      throw rtl::EDatabaseError(
          QStringLiteral("El campo '%1' no se puede modificar").arg(field.DisplayLabel()));
    calcValues_[field.column_] = field.Convert(value);
    return;
  }
  CheckActive();
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
    DatabaseError(QStringLiteral("El conjunto de datos no está en modo de edición o inserción"));
  if (field.ReadOnly)
    throw rtl::EDatabaseError(
        QStringLiteral("El campo '%1' no se puede modificar").arg(field.DisplayLabel()));
  // Converted before the buffer is touched, so a failing conversion leaves the old value.
  QVariant converted = field.Convert(value);
  QVariant previous = buffer_[field.column_];
  // OnValidate must find the new value in the field, so it is stored first and put back if the
  // handler raises.
  buffer_[field.column_] = std::move(converted);
  if (field.OnValidate) {
    try {
      field.OnValidate(field);
    } catch (...) {
      buffer_[field.column_] = std::move(previous);
      throw;
    }
  }
  changed_[field.column_] = true;
  modified_ = true;
  // Recalculated before OnChange and the event, so both see calculated fields that fit the new
  // value.
  CalculateFields();
  if (field.OnChange) field.OnChange(field);
  DataEvent(TDataEvent::deFieldChange, &field);
}

void TDataSet::CalculateFields() {
  if (calcValues_.empty()) return;
  // Cleared first so nothing of the previous record remains, for instance when a lookup dataset is
  // closed.
  std::fill(calcValues_.begin(), calcValues_.end(), QVariant());
  if (store_.Count() == 0 && state_ != TDataSetState::dsInsert) return;
  for (const auto& f : fields_) {
    if (f->FieldKind() != TFieldKind::fkLookup || !f->LookupDataSet || !f->LookupDataSet->Active()) continue;
    QVariantList keys;
    for (TField* k : KeyFieldList(f->KeyFields)) keys << k->Value();
    calcValues_[f->column_] = f->LookupDataSet->Lookup(f->LookupKeyFields, keys, f->LookupResultField);
  }
  // Runs after the lookups, so the handler can use their results.
  if (!OnCalcFields) return;
  const TDataSetState saved = state_;
  // Set without SetState, so the links hear nothing. In this state SetFieldValue accepts
  // calculated fields and refuses data fields; the old state comes back even when the handler
  // raises.
  state_ = TDataSetState::dsCalcFields;
  try {
    OnCalcFields(*this);
  } catch (...) {
    state_ = saved;
    throw;
  }
  state_ = saved;
}
