/*
 * Holds a provider's rows in memory, records edits against them in a change log, and trades both
 * with the application server. An open takes its rows from a prepared packet in pending_, from a
 * fetch that ends before the open does, or from a worker whose rows are appended as they arrive.
 * Posts and deletes go to log_ by row id, and ApplyUpdates joins those entries with the present
 * rows to build one delta. Accepted changes leave the log; refused ones pass through Reconcile,
 * AskReconcile and Resolve. Closing drops the fetch and the log, so unsent changes are lost.
 */
#include "platform/db/TClientDataSet.h"

#include <unordered_map>
#include <unordered_set>

#include "platform/Application.h"
#include "platform/db/PacketRows.h"
#include "rtl/Exceptions.h"
#include "wire/Conversions.h"

using brivel::db::Change;
using brivel::db::RowRef;
namespace wire = brivel::wire;

namespace {

// The cast relies on both enums giving a type the same number, so a type added to one needs the
// same number in the other.
wire::FieldType ToWireType(TFieldType t) {
  return static_cast<wire::FieldType>(t);
}

// The type travels beside the value, so a null parameter still tells the server what type it has.
void FillParams(const TParams& params, google::protobuf::RepeatedPtrField<wire::Param>& out) {
  for (const auto& p : params) {
    wire::Param* w = out.Add();
    w->set_name(p->Name().toStdString());
    w->set_type(ToWireType(p->DataType()));
    *w->mutable_value() = wire::ToWire(p->IsNull() ? wire::NullVariant() : p->Value());
  }
}

// A stored value as the delta carries it, read straight from the row: the same value
// wire::ToValue gives for the column's type, without a QVariant or QString on the way.
void DeltaValue(const brivel::db::RowLayout& layout, RowRef row, int col, wire::Value& out) {
  if (layout.IsNull(row, col)) {
    out.set_is_null(true);
    return;
  }
  switch (layout.Type(col)) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftLargeint:
      out.set_int_value(layout.Int(row, col));
      break;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
      out.set_float_value(layout.Float(row, col));
      break;
    case TFieldType::ftBoolean:
      out.set_bool_value(layout.Bool(row, col));
      break;
    case TFieldType::ftDate:
      // A date is stored as a count of days and sent as milliseconds: 2 becomes 172800000.
      out.set_datetime_ms(layout.Int(row, col) * 86400000LL);
      break;
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
      out.set_datetime_ms(layout.Int(row, col));
      break;
    case TFieldType::ftBlob: {
      const QByteArray bytes = layout.Bytes(row, col);
      out.set_blob_value(bytes.constData(), static_cast<std::size_t>(bytes.size()));
      break;
    }
    default:
      // The text is written straight into the message's own string, which saves a copy.
      layout.Utf8(row, col, *out.mutable_text_value());
      break;
  }
}

// Two nulls are equal and a null differs from any value, so stored values are compared only when
// both sides have one. Date-times are compared as the stored integers, without building a
// QVariant.
bool Differs(const brivel::db::RowLayout& layout, RowRef a, RowRef b, int col) {
  if (layout.IsNull(a, col) || layout.IsNull(b, col)) return layout.IsNull(a, col) != layout.IsNull(b, col);
  if (layout.Type(col) == TFieldType::ftDateTime) return layout.Int(a, col) != layout.Int(b, col);
  return layout.Value(a, col) != layout.Value(b, col);
}

// Restores a flag when the scope ends, also on an exception.
class FlagGuard final {
 public:
  // The flag ends at false, not at its earlier value, so two guards on one flag must not overlap.
  // ApplyUpdates therefore closes its guarded block before Reconcile sets up its own guard.
  explicit FlagGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagGuard() { flag_ = false; }

 private:
  bool& flag_;
};

}  // namespace

TClientDataSet::TClientDataSet(QObject* owner) : TDataSet(owner) {}

TClientDataSet::~TClientDataSet() = default;

void TClientDataSet::SetProviderName(const QString& name) {
  if (name == providerName_) return;
  // The open rows and their log belong to the old provider, so they go before the name changes.
  Close();
  providerName_ = name;
}

void TClientDataSet::SetRemoteServer(TCustomRemoteServer* server) {
  if (server == remoteServer_) return;
  Close();
  remoteServer_ = server;
}

// Setting the same text again still closes the dataset, unlike the provider and server setters. An
// empty text leaves the parameters as they were.
void TClientDataSet::SetCommandText(const QString& text) {
  commandText_ = text;
  Close();
  if (!text.isEmpty()) params_.ParseSQL(text);
}

wire::IAppServer& TClientDataSet::Server() {
  if (!remoteServer_) DatabaseError(QStringLiteral("Falta la conexión con el servidor (RemoteServer)"));
  return remoteServer_->AppServer();
}

void TClientDataSet::CreateDataSet() {
  // Without definitions, the columns are taken from the fkData fields; fields of other kinds get
  // no column.
  if (FieldDefs().empty())
    for (const auto& f : Fields())
      if (f->FieldKind() == TFieldKind::fkData)
        FieldDefs().push_back({f->FieldName(), f->DataType(), f->Size()});
  if (FieldDefs().empty()) DatabaseError(QStringLiteral("No se puede crear un conjunto de datos sin campos"));
  Close();
  // The empty packet makes InternalOpen take its local branch, so no provider or server is needed.
  pending_ = std::make_unique<brivel::db::DataPacket>();
  pending_->fields = FieldDefs();
  pending_->rows.Reset(ColumnTypes());
  Open();
}

void TClientDataSet::InternalOpen() {
  if (pending_) {
    // Moving the packet out uses it up: after a close, the next open asks the provider again.
    std::unique_ptr<brivel::db::DataPacket> packet = std::move(pending_);
    FieldDefs() = packet->fields;
    ReplaceRows(std::move(packet->rows));
    log_.Clear();
    for (const Change& c : packet->changes) log_.Restore(c);
    return;
  }
  if (providerName_.isEmpty()) DatabaseError(QStringLiteral("Falta el proveedor o el paquete de datos"));
  if (FetchInBackground) {
    StartBackgroundFetch();
    return;
  }
  // The fetch fills locals, so an exception on the way leaves FieldDefs and the log untouched.
  std::vector<TFieldDef> defs;
  brivel::db::RowStore rows;
  Fetch(defs, rows);
  FieldDefs() = std::move(defs);
  ReplaceRows(std::move(rows));
  log_.Clear();
}

void TClientDataSet::Fetch(std::vector<TFieldDef>& defs, brivel::db::RowStore& rows) {
  brivel::db::PacketRows reader(defs, rows);
  // The callback can run repeatedly during the fetch; this flag hands the partial rows to the
  // grids just once.
  bool shown = false;
  brivel::db::FetchPages(Server(), Request(), reader, [&] {
    if (reader.Started() && !shown && ShowRowsWhileFetching) {
      shown = true;
      ShowFetchedRows(rows, defs);
    }
  });
  rows.Compact();
}

wire::GetRecordsRequest TClientDataSet::Request() const {
  wire::GetRecordsRequest request;
  request.set_provider(providerName_.toStdString());
  request.set_command_text(commandText_.toStdString());
  request.set_packet_rows(PacketRecords);
  FillParams(params_, *request.mutable_params());
  return request;
}

void TClientDataSet::StartBackgroundFetch() {
  fetchError_.clear();
  fetch_ =
      std::make_unique<brivel::db::BackgroundFetch>(Server(), Request(), this, [this] { RowsArrived(); });
  try {
    // The field definitions are read only after the start has been awaited, and they must be in
    // FieldDefs before ColumnTypes can lay out the store that Take fills.
    fetch_->WaitForStart();
    FieldDefs() = fetch_->Fields();
    brivel::db::RowStore rows;
    rows.Reset(ColumnTypes());
    fetch_->Take(rows);
    ReplaceRows(std::move(rows));
  } catch (...) {
    // Releasing the fetch makes Fetching false again, so nothing later waits on an open that
    // failed.
    fetch_.reset();
    throw;
  }
  log_.Clear();
}

bool TClientDataSet::TakeArrivedRows() {
  brivel::db::RowStore rows;
  rows.Reset(ColumnTypes());
  bool done = true;
  try {
    done = fetch_->Take(rows);
  } catch (const rtl::Exception& e) {
    // Keeping the message lets a later WaitForRows raise the same failure. The rows that Take put
    // in the store before it raised are still appended.
    fetchError_ = e.Message();
    fetch_.reset();
    AppendArrivedRows(std::move(rows));
    throw;
  }
  // The fetch is released before the rows are appended, so whatever reacts to the last rows
  // already sees Fetching as false.
  if (done) fetch_.reset();
  AppendArrivedRows(std::move(rows));
  if (done) Rows().Compact();
  return done;
}

void TClientDataSet::RowsArrived() {
  if (!fetch_) return;  // closed, or a wait took them
  if (!Active()) {
    fetch_.reset();  // the open failed after the fetch began
    return;
  }
  // Run passes a failure to the application's exception hook; by then fetchError_ is set, so the
  // next wait raises as well.
  Application().Run([this] { TakeArrivedRows(); });
}

// Returns true when rows were added and false when the fetch ended without more, which tells the
// caller that the end is real.
bool TClientDataSet::WaitForRows() {
  // A fetch that failed leaves the rows incomplete: whatever needs them all fails too.
  if (!fetch_ && !fetchError_.isEmpty()) DatabaseError(fetchError_);
  if (!fetch_) return false;
  const std::size_t before = Rows().Count();
  const auto wait = [&] {
    // A wake-up may bring no rows, so the count decides. With 500 rows before, a wake-up that
    // leaves 500 waits again, and one that makes 620 ends the loop. It also ends once
    // TakeArrivedRows has released the fetch.
    while (fetch_ && Rows().Count() == before) {
      fetch_->WaitForMore();
      TakeArrivedRows();
    }
  };
  if (RowWait)
    RowWait(*this, wait);
  else
    wait();
  // The exception hook may have taken the failure while the wait window pumped the events.
  if (Rows().Count() == before && !fetchError_.isEmpty()) DatabaseError(fetchError_);
  return Rows().Count() > before;
}

void TClientDataSet::AppendFetched(const google::protobuf::RepeatedPtrField<wire::FieldDef>& fields,
                                   const google::protobuf::RepeatedPtrField<wire::Row>& rows) {
  CheckActive();
  const brivel::db::RowLayout& layout = Rows().Layout();
  // The counts are compared first, which keeps the loop below within FieldDefs. Names are matched
  // by position without regard to case; types are not compared.
  bool same = fields.size() == layout.ColumnCount() && static_cast<int>(FieldDefs().size()) == fields.size();
  for (int c = 0; same && c < fields.size(); ++c)
    same = FieldDefs()[c].Name.compare(QString::fromStdString(fields[c].name()), Qt::CaseInsensitive) == 0;
  if (!same) DatabaseError(QStringLiteral("Las filas nuevas no tienen los campos de la consulta abierta"));
  // Marks where the new rows begin: with 10 rows present and 3 arriving, the notice below says 3
  // rows from index 10.
  const std::size_t first = Rows().Count();
  std::vector<QVariant> values(static_cast<std::size_t>(fields.size()));
  for (const wire::Row& row : rows) {
    if (row.values_size() != fields.size())
      DatabaseError(QStringLiteral("El servidor envió una fila con %1 valores para %2 campos")
                        .arg(row.values_size())
                        .arg(fields.size()));
    for (int c = 0; c < row.values_size(); ++c) {
      QVariant v = wire::FromValue(row.values(c), fields[c].type());
      // A null that carries a type becomes a plain empty QVariant before it is stored.
      values[c] = v.isNull() ? QVariant() : std::move(v);
    }
    Rows().Append(Rows().Store(values));
  }
  TellRowsAppended(first, Rows().Count() - first);
}

void TClientDataSet::InternalClose() {
  fetch_.reset();
  fetchError_.clear();
  log_.Clear();
}

// The new row is not logged, because ApplyUpdates reads it from the rows when it builds the delta.
// A modification needs the old row, both as the delta's old values and to undo the change.
void TClientDataSet::InternalPost(TUpdateKind kind, std::size_t, std::uint32_t id, RowRef oldRow, RowRef) {
  if (kind == TUpdateKind::ukInsert)
    log_.Inserted(id);
  else
    log_.Modified(id, oldRow);
}

void TClientDataSet::InternalDelete(std::size_t index, std::uint32_t id, RowRef row) {
  // The index is kept so that a cancelled or refused deletion can put the row back in its place.
  log_.Deleted(id, row, index);
}

// A row without a log entry is its own original, an inserted one has none, and a modified one
// gives the row as fetched.
RowRef TClientDataSet::OriginalRow(std::uint32_t id, RowRef current) const {
  const Change* c = log_.Find(id);
  if (!c) return current;
  return c->kind == TUpdateKind::ukInsert ? nullptr : c->original;
}

// A record still being inserted counts as unmodified until it is posted. usDeleted is not
// returned, since a deleted record is no longer among the rows to be the current one.
TUpdateStatus TClientDataSet::UpdateStatus() const {
  if (!Active() || Rows().Count() == 0 || State() == TDataSetState::dsInsert)
    return TUpdateStatus::usUnmodified;
  const Change* c = log_.Find(Rows().Id(CurrentIndex()));
  if (!c) return TUpdateStatus::usUnmodified;
  return c->kind == TUpdateKind::ukInsert ? TUpdateStatus::usInserted : TUpdateStatus::usModified;
}

std::vector<QVariant> TClientDataSet::RowValues(RowRef row) const {
  const auto& layout = Rows().Layout();
  std::vector<QVariant> values(layout.ColumnCount());
  for (int c = 0; c < layout.ColumnCount(); ++c) values[c] = layout.Value(row, c);
  return values;
}

QVariantList TClientDataSet::ToList(RowRef row) const {
  QVariantList list;
  // A change without a fetched row thus gives an empty OldValues list.
  if (!row) return list;
  for (QVariant& v : RowValues(row)) list << v;
  return list;
}

int TClientDataSet::ApplyUpdates(int maxErrors) {
  CheckActive();
  CheckBrowseMode();
  FetchAll();
  if (log_.Count() == 0) return 0;
  // This copy must outlast the log entries: accepted changes are erased below while Reconcile
  // still looks up the refused ones in it.
  const std::vector<Change> sent = log_.Ordered();
  // One pass over the rows finds the present row of each logged id, instead of a search per
  // change. Deleted records are not found here.
  std::unordered_map<std::uint32_t, RowRef> current;
  for (std::size_t i = 0; i < Rows().Count(); ++i)
    if (log_.Find(Rows().Id(i))) current.emplace(Rows().Id(i), Rows().Row(i));

  // Thousands of small messages: an arena takes them in a few blocks and frees them at once.
  google::protobuf::Arena arena;
  wire::ApplyRequest& request = *google::protobuf::Arena::CreateMessage<wire::ApplyRequest>(&arena);
  request.set_provider(providerName_.toStdString());
  request.set_command_text(commandText_.toStdString());
  request.set_max_errors(maxErrors);
  FillParams(params_, *request.mutable_params());
  for (const TFieldDef& d : FieldDefs()) {
    wire::FieldDef* f = request.add_fields();
    f->set_name(d.Name.toStdString());
    f->set_type(ToWireType(d.DataType));
    f->set_size(d.Size);
    f->set_required(d.Required);
    f->set_read_only(d.ReadOnly);
    f->set_key(d.IsKey);
  }
  const auto& layout = Rows().Layout();
  for (const Change& c : sent) {
    wire::DeltaRecord* r = request.add_records();
    r->set_record_id(c.id);
    // As with the field types, the cast needs both enums to number the kinds alike.
    r->set_kind(static_cast<wire::UpdateKind>(c.kind));
    const RowRef now = c.kind == TUpdateKind::ukDelete ? nullptr : current[c.id];
    // Old values are sent when there is a fetched row, new values unless it is a deletion, and
    // changed flags for modifications only. A row (7, A) changed to (7, B) sends old 7, A, new 7,
    // B and flags false, true.
    for (int col = 0; col < layout.ColumnCount(); ++col) {
      if (c.original) DeltaValue(layout, c.original, col, *r->add_old_values());
      if (now) DeltaValue(layout, now, col, *r->add_new_values());
      if (c.kind == TUpdateKind::ukModify) r->add_changed(Differs(layout, c.original, now, col));
    }
  }

  wire::ApplyReply reply;
  {
    FlagGuard applying(applying_);
    reply = Server().ApplyUpdates(request);  // raises with every change still in the log
  }
  // Past the limit the whole delta counts as undone, so every change stays in the log. With
  // maxErrors 0 one error is enough; with 2, two errors still keep the accepted records; with -1
  // there is no limit.
  const bool rolledBack = maxErrors >= 0 && reply.error_count() > maxErrors;
  if (!rolledBack) {
    std::unordered_set<std::int64_t> refused;
    for (const wire::ApplyError& e : reply.errors()) refused.insert(e.record_id());
    for (const Change& c : sent)
      if (!refused.count(c.id)) log_.Erase(c.id);
  }
  Reconcile(reply, sent);
  return reply.error_count();
}

void TClientDataSet::Reconcile(const wire::ApplyReply& reply, const std::vector<Change>& sent) {
  std::unordered_map<std::int64_t, const Change*> byId;
  for (const Change& c : sent) byId.emplace(c.id, &c);
  FlagGuard applying(applying_);
  for (const wire::ApplyError& error : reply.errors()) {
    const auto it = byId.find(error.record_id());
    // An earlier handler call may have emptied the log, for example through CancelUpdates, so a
    // change no longer in it is passed over.
    if (it == byId.end() || !log_.Find(it->second->id)) continue;
    const TReconcileAction action = AskReconcile(*it->second, error);
    Resolve(*it->second, error, action);
    // Aborting ends the questions; the refused changes not yet asked about stay in the log.
    if (action == TReconcileAction::raAbort) break;
  }
}

TReconcileAction TClientDataSet::AskReconcile(const Change& change, const wire::ApplyError& error) {
  TReconcileAction action = TReconcileAction::raSkip;
  // Without a handler each refused change is skipped, which keeps it pending for the next apply.
  if (!OnReconcileError) return action;
  EReconcileError e(QString::fromStdString(error.message()), error.error_code(), change.kind);
  for (const auto& d : FieldDefs()) e.FieldNames << d.Name;
  const auto index = Rows().IndexOf(change.id);
  e.OldValues = ToList(change.original);
  if (index && change.kind != TUpdateKind::ukDelete) e.NewValues = ToList(Rows().Row(*index));
  e.HasCurrent = error.has_current();
  if (e.HasCurrent) {
    const auto& layout = Rows().Layout();
    for (int c = 0; c < error.current_values().values_size() && c < layout.ColumnCount(); ++c)
      e.CurrentValues << wire::FromValue(error.current_values().values(c), ToWireType(layout.Type(c)));
  }
  // Moves to the refused record so the handler finds it current, but not during an edit or when
  // the record is no longer among the rows.
  if (index && State() == TDataSetState::dsBrowse) Resync(*index);
  OnReconcileError(*this, e, change.kind, action);
  return action;
}

// Undoes the change in the rows only; the callers remove the log entry. The id checks make it
// harmless when the row is already gone, or already back.
void TClientDataSet::RevertChange(const Change& change) {
  const auto index = Rows().IndexOf(change.id);
  switch (change.kind) {
    case TUpdateKind::ukInsert:
      if (index) Rows().Remove(*index);
      break;
    case TUpdateKind::ukModify:
      if (index) Rows().Replace(*index, change.original);
      break;
    case TUpdateKind::ukDelete:
      if (!index) Rows().Reinsert(change.deletedIndex, change.original, change.id);
      break;
  }
}

void TClientDataSet::Resolve(const Change& change, const wire::ApplyError& error, TReconcileAction action) {
  // Read before anything changes: if an edit is open, the closing Resync is left out so that it
  // does not disturb it.
  const bool editing = State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert;
  const auto& layout = Rows().Layout();
  std::vector<QVariant> server;
  if (error.has_current())
    for (int c = 0; c < layout.ColumnCount() && c < error.current_values().values_size(); ++c) {
      QVariant v = wire::FromValue(error.current_values().values(c), ToWireType(layout.Type(c)));
      server.push_back(v.isNull() ? QVariant() : v);
    }
  // A server row counts only when it has a value for each column; with 5 values for 6 columns a
  // merge does nothing.
  const bool haveServer = static_cast<int>(server.size()) == layout.ColumnCount();
  switch (action) {
    case TReconcileAction::raSkip:
    case TReconcileAction::raAbort:
    case TReconcileAction::raCorrect:
      return;  // stays in the log as it is now
    case TReconcileAction::raMerge: {
      Change* c = log_.Find(change.id);
      const auto index = Rows().IndexOf(change.id);
      if (!haveServer || !c || !c->original || !index) return;
      std::vector<QVariant> mine = RowValues(Rows().Row(*index));
      const std::vector<QVariant> fetched = RowValues(c->original);
      // Columns the user left alone take the server's value. Fetched (10, A), mine (10, B) and
      // server (12, A) give (12, B). Nulls are compared separately, so a null and a value that
      // compares equal to it still count as a change.
      for (int col = 0; col < layout.ColumnCount(); ++col)
        if (mine[col] == fetched[col] && mine[col].isNull() == fetched[col].isNull()) mine[col] = server[col];
      // The server's row becomes the original, so the next apply sends it as the old values and
      // the change stays pending on top of it.
      c->original = Rows().Store(server);
      Rows().Replace(*index, Rows().Store(mine));
      break;
    }
    case TReconcileAction::raCancel:
      RevertChange(change);
      log_.Erase(change.id);
      break;
    case TReconcileAction::raRefresh: {
      const auto index = Rows().IndexOf(change.id);
      if (haveServer) {
        // The server's row replaces the local one, and a deleted record comes back under its old
        // id at its old index.
        const RowRef fresh = Rows().Store(server);
        if (index)
          Rows().Replace(*index, fresh);
        else
          Rows().Reinsert(change.deletedIndex, fresh, change.id);
      } else if (index) {
        Rows().Remove(*index);  // gone from the server
      }
      log_.Erase(change.id);
      break;
    }
  }
  if (!editing) Resync(CurrentIndex());
}

void TClientDataSet::CancelUpdates() {
  if (!Active()) return;
  // Ends an open edit first, so that the record being edited is not reverted underneath it.
  Cancel();
  std::vector<Change> changes = log_.Ordered();
  // Undoing backwards makes each stored index valid again. From A, B, C, deleting B and then C
  // stores index 1 twice: putting C back first and then B restores A, B, C, while the other order
  // would give A, C, B.
  for (auto it = changes.rbegin(); it != changes.rend(); ++it) RevertChange(*it);
  log_.Clear();
  Resync(CurrentIndex());
}

// The rows already hold the new values, so emptying the log is enough. Afterwards these changes
// can be neither sent nor cancelled.
void TClientDataSet::MergeChangeLog() {
  log_.Clear();
}

void TClientDataSet::Refresh() {
  // Checked first because reading the rows again clears the log, and the pending changes with it.
  if (log_.Count() > 0)
    DatabaseError(QStringLiteral("Debe aplicar o cancelar los cambios antes de refrescar los datos"));
  TDataSet::Refresh();
}

void TClientDataSet::SaveToFile(const QString& fileName) const {
  CheckActive();
  const_cast<TClientDataSet*>(this)->FetchAll();  // the rows still arriving are part of what is saved
  if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert)
    DatabaseError(QStringLiteral("Debe grabar o cancelar el registro en edición antes de guardar"));
  brivel::db::WriteDataPacket(fileName, FieldDefs(), Rows(), log_);
}

void TClientDataSet::LoadFromFile(const QString& fileName) {
  // The file is read before Close, so a failed read raises while the present rows and log are
  // still in place.
  auto packet = std::make_unique<brivel::db::DataPacket>(brivel::db::ReadDataPacket(fileName));
  Close();
  pending_ = std::move(packet);
  Open();
}
