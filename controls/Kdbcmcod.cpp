/*
 * Shows a field's code as the item at the same position and carries the user's pick back the other
 * way. DataChange looks the field's text up in FCodigos and selects that index; Changed asks for
 * edit state and marks the link modified, and leaving the control has the link update the record,
 * with UpdateData supplying the code. FUpdating blocks DataChange while the control itself causes
 * the notifications. Key, mouse and popup handling ask the link for edit state before they let the
 * selection change.
 */
#include "controls/Kdbcmcod.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include "platform/Application.h"
#include "platform/db/TDataLink.h"
#include "platform/db/TDataSet.h"
#include "platform/db/TDataSource.h"
#include "platform/db/TField.h"
#include "rtl/Exceptions.h"

void TPaintControl::Paint(QPainter& painter, const QRect& rect) const {
  QStyleOptionComboBox option;
  option.initFrom(&owner_);
  option.rect = rect;
  option.currentText = owner_.currentText();
  option.editable = owner_.isEditable();
  QStyle* style = owner_.style();
  style->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, &owner_);
  style->drawControl(QStyle::CE_ComboBoxLabel, &option, &painter, &owner_);
}

QPixmap TPaintControl::Grab() const {
  QPixmap pixmap(owner_.size());
  // A new QPixmap has undefined contents, so it is filled before painting.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  Paint(painter, QRect(QPoint(0, 0), owner_.size()));
  return pixmap;
}

TDBCmbCodigoBox::TDBCmbCodigoBox(QWidget* owner)
    : QComboBox(owner),
      FDataLink(std::make_unique<TFieldDataLink>()),
      FPaintControl(std::make_unique<TPaintControl>(*this, QStringLiteral("COMBOBOX"))) {
  FDataLink->OnDataChange = [this] { DataChange(); };
  FDataLink->OnUpdateData = [this] { UpdateData(); };
  FDataLink->OnEditingChange = [this] { EditingChange(); };
  FDataLink->OnActiveChange = [this] { DataChange(); };
  connect(this, &QComboBox::activated, this, [this] { Changed(); });
}

TDBCmbCodigoBox::~TDBCmbCodigoBox() {
  // The callbacks capture this, and FCodigos is destroyed before FDataLink, so a late call from
  // the link would reach dead members.
  FDataLink->OnDataChange = nullptr;
  FDataLink->OnUpdateData = nullptr;
  FDataLink->OnEditingChange = nullptr;
  FDataLink->OnActiveChange = nullptr;
}

QString TDBCmbCodigoBox::DataField() const {
  return FDataLink->FieldName();
}
void TDBCmbCodigoBox::SetDataField(const QString& value) {
  FDataLink->SetFieldName(value);
}
TDataSource* TDBCmbCodigoBox::DataSource() const {
  return FDataLink->DataSource();
}
bool TDBCmbCodigoBox::ReadOnly() const {
  return FDataLink->ReadOnly;
}
void TDBCmbCodigoBox::SetReadOnly(bool value) {
  FDataLink->ReadOnly = value;
}
TField* TDBCmbCodigoBox::Field() const {
  return FDataLink->Field();
}

void TDBCmbCodigoBox::SetDataSource(TDataSource* value) {
  FDataLink->SetDataSource(value);
  // The source clears itself from the link when it goes away.
  if (value)
    connect(value, &QObject::destroyed, this, [this, value] {
      // Connections to earlier sources stay in place when a new one is set, so the comparison
      // keeps an old source's destruction from detaching its successor.
      if (FDataLink->DataSource() == value) FDataLink->SetDataSource(nullptr);
    });
  DataChange();
}

void TDBCmbCodigoBox::SetCodigos(const QStringList& value) {
  FCodigos = value;
  DataChange();
}

void TDBCmbCodigoBox::SetItems(const QStringList& value) {
  const QSignalBlocker block(this);
  clear();
  addItems(value);
  DataChange();
}

void TDBCmbCodigoBox::SetStyle(bool simple) {
  if (simple && DataSourceFixed) throw rtl::EDatabaseError(QStringLiteral("Valor no asignado"));
  setEditable(simple);
  // Turning on editing creates a fresh line edit that accepts typing, so its read-only state has
  // to be set again.
  EditingChange();
}

QString TDBCmbCodigoBox::CodigoSeleccion() const {
  const int index = currentIndex();
  return index >= 0 && index < FCodigos.size() ? FCodigos.at(index) : QString();
}

void TDBCmbCodigoBox::DataChange() {
  if (FUpdating) return;
  const TField* field = FDataLink->Field();
  const QString text = field && !field->IsNull() ? field->Text() : QString();
  // Keeps a valid selection when codes repeat: with codes A, B, B and item 2 chosen, a new lookup
  // of B would jump to item 1.
  if (field && text == CodigoSeleccion() && currentIndex() >= 0) return;
  // Codes A, B, C and field text B give index 1; an unknown code or no field gives -1, which
  // clears the selection.
  const int index = field ? static_cast<int>(FCodigos.indexOf(text)) : -1;
  const bool simple = isEditable();
  if (!simple) setUpdatesEnabled(false);
  {
    const QSignalBlocker block(this);
    setCurrentIndex(index);
  }
  if (!simple) setUpdatesEnabled(true);
  update();
}

void TDBCmbCodigoBox::UpdateData() {
  TField* field = FDataLink->Field();
  if (!field) return;
  // Writing the field can notify the link, which would call DataChange in the middle of the write.
  // The flag must also drop when SetText throws, or the control would ignore later field changes.
  FUpdating = true;
  try {
    field->SetText(CodigoSeleccion());
  } catch (...) {
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

void TDBCmbCodigoBox::EditingChange() {
  if (QLineEdit* edit = lineEdit()) edit->setReadOnly(!FDataLink->Editing());
}

void TDBCmbCodigoBox::Changed() {
  // Entering edit state shows the record again; the user's choice must survive it.
  const int chosen = currentIndex();
  FUpdating = true;
  const bool editing = FDataLink->Edit();
  FUpdating = false;
  if (!editing) {
    DataChange();
    return;
  }
  if (currentIndex() != chosen) {
    const QSignalBlocker block(this);
    setCurrentIndex(chosen);
  }
  FDataLink->Modified();
}

void TDBCmbCodigoBox::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Escape) {
    FDataLink->Reset();
    if (QLineEdit* edit = lineEdit()) edit->selectAll();
    event->accept();
    return;
  }
  // Arrow keys change the selection, so without edit state the key is swallowed before the base
  // class sees it.
  if ((key == Qt::Key_Up || key == Qt::Key_Down) && !FDataLink->Edit()) {
    event->accept();
    return;
  }
  const QString text = event->text();
  const bool printable = !text.isEmpty() && text.at(0).isPrint();
  const bool editKey =
      key == Qt::Key_Backspace || event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut);
  if (printable || editKey) {
    if (!FDataLink->Edit()) {
      QApplication::beep();
      event->accept();
      return;
    }
  }
  QComboBox::keyPressEvent(event);
  // Runs after the base class has moved the selection, because Changed reads the new index.
  if (key == Qt::Key_Up || key == Qt::Key_Down) Changed();
}

void TDBCmbCodigoBox::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  if (!FDataLink->IsModified()) return;
  // A refused value keeps the focus here; the error goes to the application's handler.
  if (!Application().Run([this] { FDataLink->UpdateRecord(); })) {
    if (QLineEdit* edit = lineEdit()) edit->selectAll();
    setFocus();
  }
}

void TDBCmbCodigoBox::mousePressEvent(QMouseEvent* event) {
  if (!isEditable() && !FDataLink->Edit()) {
    event->accept();
    return;
  }
  QComboBox::mousePressEvent(event);
}

void TDBCmbCodigoBox::showPopup() {
  // Edit is tried even for an unbound combo; without a data source its refusal is ignored and the
  // list still opens.
  if (!FDataLink->Edit() && DataSource()) return;
  QComboBox::showPopup();
}
