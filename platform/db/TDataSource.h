#pragma once
// The data source between a dataset and its data links (controls). It follows the dataset's
// state and tells its links and handlers what changed.

#include <QObject>
#include <functional>
#include <vector>

#include "platform/db/DBTypes.h"

class TDataSet;
class TDataLink;
class TField;

class TDataSource : public QObject {
 public:
  explicit TDataSource(QObject* owner = nullptr);
  ~TDataSource() override;

  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet);
  // Controls may put the dataset into edit state when the user types (default true).
  bool AutoEdit = true;
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  TDataSetState State() const { return state_; }
  // Puts the dataset into edit state when AutoEdit allows it; false otherwise.
  bool Edit();

  std::function<void(TDataSource&, TField*)> OnDataChange;
  std::function<void(TDataSource&)> OnStateChange;
  std::function<void(TDataSource&)> OnUpdateData;

  // Called by the dataset.
  void DataEvent(TDataEvent event, TField* field);
  // Tells the links' OnRowsFetched; no handler of the source itself runs.
  void RowsFetched();
  // Tells the links' OnRowsAppended.
  void RowsAppended();
  void DataSetDestroyed();
  // Called by the links.
  void AddLink(TDataLink* link);
  void RemoveLink(TDataLink* link);

 private:
  void UpdateState();
  TDataSet* dataSet_ = nullptr;
  bool enabled_ = true;
  TDataSetState state_ = TDataSetState::dsInactive;
  std::vector<TDataLink*> links_;
};
