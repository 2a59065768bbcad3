#include "platform/dbctrls/TDBGridModel.h"

#include <QSize>

#include "platform/Application.h"
#include "platform/db/FieldConvert.h"
#include "platform/db/TDataSet.h"

TDBGridModel::TDBGridModel(QObject* parent) : QAbstractTableModel(parent) {
  link_.OnActiveChange = [this] { Rebuild(); };
  link_.OnDataSetChange = [this] {
    TDataSet* ds = link_.DataSet();
    const int rows = ds && ds->Active() ? ds->RecordCount() + (ds->Inserting() ? 1 : 0) : 0;
    if (rows != rows_ || !ds || !ds->Active()) {
      Rebuild();
    } else if (rows_ > 0) {
      emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
    }
    const int row = CurrentRow();
    if (row != lastRow_) {
      lastRow_ = row;
      emit currentRowChanged(row);
    }
  };
  link_.OnEditingChange = [this] { link_.OnDataSetChange(); };
}

TDBGridModel::~TDBGridModel() = default;

void TDBGridModel::SetDataSource(TDataSource* source) {
  link_.SetDataSource(source);
  Rebuild();
}

void TDBGridModel::SetColumns(std::vector<TColumn> columns) {
  columns_ = std::move(columns);
  Rebuild();
}

void TDBGridModel::Rebuild() {
  beginResetModel();
  TDataSet* ds = link_.DataSet();
  const bool active = ds && ds->Active();
  rows_ = active ? ds->RecordCount() + (ds->Inserting() ? 1 : 0) : 0;
  automatic_.clear();
  if (columns_.empty() && active)
    for (const auto& f : ds->Fields())
      if (f->Visible) automatic_.push_back({f->FieldName()});
  const std::vector<TColumn>& list = columns_.empty() ? automatic_ : columns_;
  visible_.clear();
  for (int i = 0; i < static_cast<int>(list.size()); ++i)
    if (list[i].Visible) visible_.push_back(i);
  endResetModel();
  lastRow_ = CurrentRow();
  emit currentRowChanged(lastRow_);
}

TField* TDBGridModel::ColumnField(int column) const {
  TDataSet* ds = link_.DataSet();
  if (!ds || !ds->Active() || column < 0 || column >= static_cast<int>(visible_.size())) return nullptr;
  const std::vector<TColumn>& list = columns_.empty() ? automatic_ : columns_;
  return ds->FindField(list[visible_[column]].FieldName);
}

int TDBGridModel::ColumnWidth(int column) const {
  const std::vector<TColumn>& list = columns_.empty() ? automatic_ : columns_;
  if (column < 0 || column >= static_cast<int>(visible_.size())) return 0;
  if (list[visible_[column]].Width > 0) return list[visible_[column]].Width;
  const TField* f = ColumnField(column);
  const int chars = f ? (f->DisplayWidth > 0 ? f->DisplayWidth
                         : f->Size() > 0     ? std::min(f->Size(), 40)
                                             : 10)
                      : 10;
  return 8 * chars + 8;
}

int TDBGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int TDBGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(visible_.size());
}

int TDBGridModel::CurrentRow() const {
  TDataSet* ds = link_.DataSet();
  if (!ds || !ds->Active() || (ds->IsEmpty() && !ds->Inserting())) return -1;
  return static_cast<int>(ds->ActiveIndex());
}

QVariant TDBGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::TextAlignmentRole))
    return {};
  TField* f = ColumnField(index.column());
  TDataSet* ds = link_.DataSet();
  if (!f || !ds) return {};
  if (role == Qt::TextAlignmentRole) {
    const bool number = brivel::db::IsIntegerType(f->DataType()) || brivel::db::IsFloatType(f->DataType());
    return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
  }
  const auto row = static_cast<std::size_t>(index.row());
  QVariant value;
  if (ds->Inserting()) {
    if (row == ds->ActiveIndex())
      value = f->Value();
    else
      value = ds->ValueAt(row > ds->ActiveIndex() ? row - 1 : row, *f);
  } else {
    value = ds->ValueAt(row, *f);
  }
  if (role == Qt::EditRole) return brivel::db::ValueToText(f->DataType(), value);
  return brivel::db::FormatValue(f->DataType(), value, f->DisplayFormat, f->Currency);
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
  if (role == Qt::SizeHintRole) return QSize(ColumnWidth(section), 20);
  if (role != Qt::DisplayRole) return {};
  const std::vector<TColumn>& list = columns_.empty() ? automatic_ : columns_;
  if (section < 0 || section >= static_cast<int>(visible_.size())) return {};
  const TColumn& c = list[visible_[section]];
  if (!c.Title.isEmpty()) return c.Title;
  // The fields outlive a close (a refused query included): the titles stay their labels.
  const TDataSet* ds = link_.DataSet();
  const TField* f = ds ? ds->FindField(c.FieldName) : nullptr;
  return f ? f->DisplayLabel() : c.FieldName;
}

Qt::ItemFlags TDBGridModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  const std::vector<TColumn>& list = columns_.empty() ? automatic_ : columns_;
  TField* f = ColumnField(index.column());
  TDataSet* ds = link_.DataSet();
  if (f && ds && ds->CanModify() && !f->ReadOnly && f->FieldKind() == TFieldKind::fkData &&
      !list[visible_[index.column()]].ReadOnly)
    flags |= Qt::ItemIsEditable;
  return flags;
}

bool TDBGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid()) return false;
  TDataSet* ds = link_.DataSet();
  TField* f = ColumnField(index.column());
  if (!ds || !f) return false;
  return Application().Run([&] {
    if (!ds->Inserting() && static_cast<int>(ds->ActiveIndex()) != index.row()) ds->SetRecNo(index.row() + 1);
    if (!link_.Edit()) return;
    f->SetAsString(value.toString());
  });
}
