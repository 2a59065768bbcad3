#pragma once
// A dataset filled by a named provider of the application server. Rows stay in memory in
// compact form; inserts, modifications (with the row as fetched) and deletions are kept in a
// change log until ApplyUpdates sends them as one delta. Each record the server refuses goes
// through OnReconcileError, whose action decides what happens to it.

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

#include "platform/db/BackgroundFetch.h"
#include "platform/db/ChangeLog.h"
#include "platform/db/DataPacketXml.h"
#include "platform/db/TCustomRemoteServer.h"
#include "platform/db/TDataSet.h"
#include "platform/db/TParams.h"
#include "rtl/Exceptions.h"

// A record the server refused, as OnReconcileError sees it.
class EReconcileError final : public rtl::EDatabaseError {
 public:
  EReconcileError(QString message, int errorCode, TUpdateKind kind)
      : rtl::EDatabaseError(std::move(message)), ErrorCode(errorCode), UpdateKind(kind) {}
  int ErrorCode;
  TUpdateKind UpdateKind;
  QStringList FieldNames;      // data fields, in order
  QVariantList OldValues;      // as fetched (modify, delete)
  QVariantList NewValues;      // as posted (modify, insert)
  QVariantList CurrentValues;  // on the server now; empty when unknown
  bool HasCurrent = false;
};

enum class TUpdateStatus : std::uint8_t { usUnmodified, usModified, usInserted, usDeleted };

class TClientDataSet : public TDataSet {
 public:
  using TReconcileErrorEvent =
      std::function<void(TClientDataSet&, const EReconcileError&, TUpdateKind, TReconcileAction&)>;

  explicit TClientDataSet(QObject* owner = nullptr);
  ~TClientDataSet() override;

  const QString& ProviderName() const { return providerName_; }
  void SetProviderName(const QString& name);
  TCustomRemoteServer* RemoteServer() const { return remoteServer_; }
  void SetRemoteServer(TCustomRemoteServer* server);
  const QString& CommandText() const { return commandText_; }
  // Closes the dataset and re-reads the ":NAME" parameters of the text.
  virtual void SetCommandText(const QString& text);
  TParams& Params() { return params_; }
  const TParams& Params() const { return params_; }
  TParam& ParamByName(const QString& name) { return params_.ParamByName(name); }
  // Rows per packet asked of the server; 0 lets it choose.
  int PacketRecords = 0;
  // When the rows come in more than one packet, the linked grids paint those of the first one
  // as soon as the second arrives (ShowFetchedRows), while the open fetches the rest. The open
  // still ends with every row, as without it.
  bool ShowRowsWhileFetching = false;
  // The open returns once the first rows are here and the rest arrive on a worker while the
  // window answers: the grids grow, RecordCount counts what arrived, and reaching the end (Next,
  // Last, Locate, FetchAll) waits for the rest through RowWait. Apply, saving and refresh wait
  // first. An error after the open reaches the application's exception hook, and raises in the
  // next wait. Needs a connection that takes calls from another thread (the gRPC one does).
  bool FetchInBackground = false;
  // Runs a wait for the rest of a background fetch, e.g. under a wait window; `wait` blocks until
  // then. Unset: the wait runs as it is.
  static inline std::function<void(TClientDataSet&, const std::function<void()>& wait)> RowWait;

  bool Fetching() const override { return fetch_ != nullptr; }

  TReconcileErrorEvent OnReconcileError;

  // Makes an empty local dataset from FieldDefs (no provider).
  void CreateDataSet();

  int ChangeCount() const { return log_.Count(); }
  TUpdateStatus UpdateStatus() const;
  // Sends the change log; returns the number of refused records. maxErrors -1 means no limit.
  // Raises (keeping every change) when the server cannot take the delta at all.
  int ApplyUpdates(int maxErrors);
  // Forgets every pending change and puts the rows back as fetched.
  void CancelUpdates();
  // Takes the current rows as the fetched ones without sending anything.
  void MergeChangeLog();
  void Refresh() override;
  // Rows the provider sent after the open (a live watch), added after the last ones as fetched
  // rows: the current record, the change log and the linked grids' position and selection stay.
  // Raises rtl::EDatabaseError when `fields` are not the dataset's data fields, in order.
  void AppendFetched(const google::protobuf::RepeatedPtrField<brivel::wire::FieldDef>& fields,
                     const google::protobuf::RepeatedPtrField<brivel::wire::Row>& rows);

  // The data packet format: see DataPacketXml.h. Saving keeps the change log; loading opens the
  // dataset with the file's rows and changes. A file that cannot be read or is not a packet raises
  // rtl::EInOutError and leaves the dataset as it was.
  void SaveToFile(const QString& fileName) const;
  void LoadFromFile(const QString& fileName);

  // Whether an ApplyUpdates is running (descendants skip their own automatic apply then).
  bool Applying() const { return applying_; }

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  void InternalPost(TUpdateKind kind, std::size_t index, std::uint32_t id, brivel::db::RowRef oldRow,
                    brivel::db::RowRef newRow) override;
  void InternalDelete(std::size_t index, std::uint32_t id, brivel::db::RowRef row) override;
  brivel::db::RowRef OriginalRow(std::uint32_t id, brivel::db::RowRef current) const override;
  bool WaitForRows() override;

 private:
  void Fetch(std::vector<TFieldDef>& defs, brivel::db::RowStore& rows);
  brivel::wire::GetRecordsRequest Request() const;
  void StartBackgroundFetch();
  // Takes the rows that arrived; true when the fetch ended (it is then released).
  bool TakeArrivedRows();
  void RowsArrived();
  brivel::wire::IAppServer& Server();
  void RevertChange(const brivel::db::Change& change);
  void Reconcile(const brivel::wire::ApplyReply& reply, const std::vector<brivel::db::Change>& sent);
  TReconcileAction AskReconcile(const brivel::db::Change& change, const brivel::wire::ApplyError& error);
  void Resolve(const brivel::db::Change& change, const brivel::wire::ApplyError& error,
               TReconcileAction action);
  std::vector<QVariant> RowValues(brivel::db::RowRef row) const;
  QVariantList ToList(brivel::db::RowRef row) const;

  QString providerName_;
  TCustomRemoteServer* remoteServer_ = nullptr;
  QString commandText_;
  TParams params_;
  brivel::db::ChangeLog log_;
  std::unique_ptr<brivel::db::DataPacket> pending_;  // rows to open with instead of asking the provider
  bool applying_ = false;
  std::unique_ptr<brivel::db::BackgroundFetch> fetch_;
  QString fetchError_;  // why the rows of the open are incomplete
};
