#pragma once
// The dataset: fields over compact in-memory rows, a current record, the browse/edit/insert
// states, navigation, searching, bookmarks and the events as replaceable handlers. Where the rows
// come from and where changes go is left to the descendants (InternalOpen, InternalPost,
// InternalDelete). Used on the user-interface thread only.

#include <QObject>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/db/DBTypes.h"
#include "platform/db/RowStore.h"
#include "platform/db/TField.h"
#include "platform/db/TFields.h"

class TDataSource;

using TDataSetNotifyEvent = std::function<void(TDataSet&)>;

// A position that survives scrolling, inserts and deletes of other records.
struct TBookmark {
  std::uint32_t id = 0;
  bool IsNull() const { return id == 0; }
};

class TDataSet : public QObject {
 public:
  explicit TDataSet(QObject* owner = nullptr);
  ~TDataSet() override;

  QString Name() const { return objectName(); }
  void SetName(const QString& name) { setObjectName(name); }
  int Tag = 0;

  // Field declarations made before Open are kept (persistent fields); otherwise Open creates one
  // data field per definition. REQUIRES: the dataset is closed.
  TField& AddField(const QString& name, TFieldType type, int size = 0, TFieldKind kind = TFieldKind::fkData);
  std::vector<TFieldDef>& FieldDefs() { return fieldDefs_; }
  const std::vector<TFieldDef>& FieldDefs() const { return fieldDefs_; }
  const TFields& Fields() const { return fields_; }
  int FieldCount() const { return fields_.Count(); }
  TField* FindField(const QString& name) const { return fields_.FindField(name); }
  // Raises rtl::EDatabaseError "Campo 'X' no encontrado" (with the dataset's name) when absent.
  TField* FieldByName(const QString& name) const;
  QVariant FieldValues(const QString& name) const { return FieldByName(name)->Value(); }

  // --- Opening and state ---
  bool Active() const { return state_ != TDataSetState::dsInactive; }
  void SetActive(bool value);
  void Open();
  void Close();
  TDataSetState State() const { return state_; }
  bool IsEmpty() const { return store_.Count() == 0 && state_ != TDataSetState::dsInsert; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  virtual bool CanModify() const { return !readOnly_; }
  bool Modified() const { return modified_; }

  // --- Navigation ---
  void First();
  void Last();
  void Next();
  void Prior();
  int MoveBy(int distance);
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  // 1-based number of the current record; -1 without one or while inserting.
  int RecNo() const;
  void SetRecNo(int recNo);
  // The records at hand: while rows still arrive (Fetching), those received so far.
  int RecordCount() const { return static_cast<int>(store_.Count()); }
  // Whether rows of the open's result are still arriving.
  virtual bool Fetching() const { return false; }
  // Waits for every row still arriving (see TClientDataSet::FetchInBackground). Reaching the end
  // with Next, Last, Locate and Lookup wait by themselves; a command that reads RecordCount as
  // the whole result calls this first. Raises the fetch's error.
  void FetchAll();

  // Finds the first record whose key fields (names separated by ";") equal the values (one
  // value, or a QVariantList with one per field) and makes it current.
  bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options = 0);
  // The result fields' values (one value or a QVariantList) of the first match, without moving.
  QVariant Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields);

  TBookmark GetBookmark() const;
  bool BookmarkValid(const TBookmark& bookmark) const;
  // Raises rtl::EDatabaseError when the record is gone.
  void GotoBookmark(const TBookmark& bookmark);

  // Linked controls stop following the dataset until the matching EnableControls.
  void DisableControls() { ++disableCount_; }
  void EnableControls();
  bool ControlsDisabled() const { return disableCount_ > 0; }

  // --- Editing ---
  void Append();
  void Insert();
  void Edit();
  virtual void Post();
  void Cancel();
  virtual void Delete();
  // Posts a pending edit or insert.
  void CheckBrowseMode();
  virtual void Refresh();

  // --- Events ---
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh, OnNewRecord, OnCalcFields;
  // More rows of the open's result arrived (RecordCount grew); the current record stays.
  TDataSetNotifyEvent OnRowsArrived;

  // --- Field access (used by TField) ---
  QVariant FieldValue(const TField& field) const;
  QVariant OldFieldValue(const TField& field) const;
  void SetFieldValue(TField& field, const QVariant& value);
  // The stored row the data fields read from, or nullptr when they read the edit buffer.
  brivel::db::RowRef ActiveRow() const { return activeRow_; }
  const brivel::db::RowLayout& Layout() const { return store_.Layout(); }
  // A data field's value in record `index` (0-based) without moving; the edit buffer for the
  // record being edited. Lookup fields are looked up for any record; calculated fields have a value
  // for the current record only.
  QVariant ValueAt(std::size_t index, const TField& field) const;
  // The same value as the field's DisplayText shows it.
  QString DisplayTextAt(std::size_t index, const TField& field) const;
  // 0-based index of the current record (the insert position while inserting).
  std::size_t ActiveIndex() const { return state_ == TDataSetState::dsInsert ? insertIndex_ : current_; }
  // Whether the current record is one being inserted (not yet among the rows).
  bool Inserting() const { return state_ == TDataSetState::dsInsert; }
  // Whether a data field was changed in the current edit or insert.
  bool FieldChanged(const TField& field) const;

  // --- Data sources ---
  void AttachDataSource(TDataSource* source);
  void DetachDataSource(TDataSource* source);

 protected:
  // Fills FieldDefs and the rows (through Store()/Rows()). Raises to leave the dataset closed.
  virtual void InternalOpen() = 0;
  virtual void InternalClose() {}
  // Called before a posted record reaches the rows; raising keeps the dataset in edit/insert.
  virtual void InternalPost(TUpdateKind kind, std::size_t index, std::uint32_t id, brivel::db::RowRef oldRow,
                            brivel::db::RowRef newRow) {}
  // Called before a record leaves the rows; raising keeps it.
  virtual void InternalDelete(std::size_t index, std::uint32_t id, brivel::db::RowRef row) {}
  // The row as first fetched, for OldValue; the stored row by default.
  virtual brivel::db::RowRef OriginalRow(std::uint32_t id, brivel::db::RowRef current) const {
    return current;
  }

  brivel::db::RowStore& Rows() { return store_; }
  const brivel::db::RowStore& Rows() const { return store_; }
  // Index of the current record in Rows(); meaningful while the dataset is not empty.
  std::size_t CurrentIndex() const { return current_; }
  // Sets the current record without events (after the descendant reorganised the rows).
  void Resync(std::size_t index);
  // Raises rtl::EDatabaseError with the dataset's name in front.
  [[noreturn]] void DatabaseError(const QString& message) const;
  void CheckActive() const;
  // Tells the linked data sources (deferred while controls are disabled).
  void DataEvent(TDataEvent event, TField* field = nullptr);
  // The data fields' values of the current record, in stored-column order.
  std::vector<QVariant> CurrentValues() const;
  // Column types of FieldDefs, the layout the descendant stores rows in.
  std::vector<TFieldType> ColumnTypes() const;
  // Puts rows fetched by the descendant in place of the current ones.
  void ReplaceRows(brivel::db::RowStore&& rows) { store_ = std::move(rows); }
  // While InternalOpen still fetches: the linked grids paint `rows`, the first ones, at once.
  // For that call only the dataset is open on them, on the first record; no event fires, no
  // calculated field is computed and no other control is told. Then it is closed again, `rows`
  // holds the same rows, and the open goes on as before. Nothing happens while controls are
  // disabled.
  void ShowFetchedRows(brivel::db::RowStore& rows, const std::vector<TFieldDef>& defs);
  // After the descendant appended `count` rows to Rows(): the current record stays where it
  // was, and the links learn which rows came (a dataset change when it was empty).
  void TellRowsAppended(std::size_t first, std::size_t count);
  // Rows of a result that arrive after the open: they go after the current ones and the grids
  // are told, without moving or an event of the current record.
  void AppendArrivedRows(brivel::db::RowStore&& rows);
  // Blocks until more rows arrived (appending them); false when none will come. Raises when the
  // rows are incomplete because their fetch failed.
  virtual bool WaitForRows() { return false; }

 private:
  friend class TField;
  void BindFields();
  void MoveTo(std::size_t index, bool fireScroll, bool bof, bool eof);
  void RefreshActiveRow();
  void TellRowsFetched();
  void CalculateFields();
  void CheckRequiredFields() const;
  void BeginEdit(TDataSetState state, std::size_t insertIndex);
  // Insert and Append: a new record at `index` of the rows.
  void BeginInsert(std::size_t index);
  void SetState(TDataSetState state);
  bool Matches(std::size_t index, const std::vector<TField*>& keys, const QVariantList& values,
               TLocateOptions options) const;
  std::vector<TField*> KeyFieldList(const QString& names) const;
  QVariant StoredValue(std::size_t index, const TField& field) const;
  void Fire(const TDataSetNotifyEvent& event) {
    if (event) event(*this);
  }

  brivel::db::RowStore store_;
  std::vector<TFieldDef> fieldDefs_;
  TFields fields_;
  int dataColumns_ = 0;
  bool persistentFields_ = false;
  TDataSetState state_ = TDataSetState::dsInactive;
  std::size_t current_ = 0;
  brivel::db::RowRef activeRow_ = nullptr;
  bool bof_ = true;
  bool eof_ = true;
  bool readOnly_ = false;
  bool modified_ = false;
  int disableCount_ = 0;
  bool pendingChange_ = false;
  std::vector<QVariant> buffer_;      // data fields of the record being edited or inserted
  std::vector<bool> changed_;         // which of them the edit changed
  std::vector<QVariant> calcValues_;  // calculated and lookup fields of the current record
  std::size_t insertIndex_ = 0;
  std::vector<TDataSource*> sources_;
};

// Disables a dataset's controls for a scope, also when an exception leaves it.
class TDisableControlsGuard final {
 public:
  explicit TDisableControlsGuard(TDataSet& dataSet) : dataSet_(dataSet) { dataSet_.DisableControls(); }
  ~TDisableControlsGuard() { dataSet_.EnableControls(); }
  TDisableControlsGuard(const TDisableControlsGuard&) = delete;
  TDisableControlsGuard& operator=(const TDisableControlsGuard&) = delete;

 private:
  TDataSet& dataSet_;
};
