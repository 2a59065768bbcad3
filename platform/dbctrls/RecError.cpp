/*
 * Shows a refused record in a modal dialog and returns the action picked for it.
 * HandleReconcileError builds the form, runs it through the desktop services and reads Action if
 * it ended with OK. The constructor creates the widgets, then FillValues turns the error's
 * parallel lists into table rows, and does so again when the conflicts filter changes. The form
 * holds only a reference to the error, which must outlive it.
 */
#include "platform/dbctrls/RecError.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/DesktopServices.h"
#include "platform/db/FieldConvert.h"

namespace {

// Ties an action to the object name and caption of its radio button.
struct ActionChoice {
  TReconcileAction action;
  const char* name;
  const char* text;
};

// The order here is the order of the buttons on screen. An action without an entry gets no button,
// and SetAction then ignores it.
constexpr ActionChoice kActions[] = {
    {TReconcileAction::raSkip, "RBSkip", "Omitir"},
    {TReconcileAction::raAbort, "RBAbort", "Abortar"},
    {TReconcileAction::raMerge, "RBMerge", "Combinar"},
    {TReconcileAction::raCorrect, "RBCorrect", "Corregir"},
    {TReconcileAction::raCancel, "RBCancel", "Cancelar"},
    {TReconcileAction::raRefresh, "RBRefresh", "Refrescar"},
};

// A list shorter than the field names gives an empty text, while a null value gives a visible
// marker, so the table tells the two apart.
QString Text(const QVariantList& values, int i) {
  if (i >= values.size()) return {};
  const QVariant& v = values[i];
  return v.isNull() ? QStringLiteral("<Nulo>") : brivel::db::ValueToText(TFieldType::ftUnknown, v);
}

}  // namespace

QString TReconcileErrorForm::UpdateKindText(TUpdateKind kind) {
  switch (kind) {
    case TUpdateKind::ukModify:
      return QStringLiteral("Modificado");
    case TUpdateKind::ukInsert:
      return QStringLiteral("Insertado");
    case TUpdateKind::ukDelete:
      return QStringLiteral("Borrado");
  }
  return {};
}

TReconcileErrorForm::TReconcileErrorForm(const EReconcileError& error, TUpdateKind kind, QWidget* parent)
    : QDialog(parent), error_(error) {
  setObjectName(QStringLiteral("ReconcileErrorForm"));
  setWindowTitle(QStringLiteral("Error de actualización"));
  auto* layout = new QVBoxLayout(this);
  auto* kindLabel = new QLabel(QStringLiteral("Tipo de actualización: ") + UpdateKindText(kind), this);
  kindLabel->setObjectName(QStringLiteral("UpdateType"));
  layout->addWidget(kindLabel);
  auto* message = new QPlainTextEdit(error.Message(), this);
  message->setObjectName(QStringLiteral("ErrorMsg"));
  message->setReadOnly(true);
  message->setMaximumHeight(70);
  layout->addWidget(message);
  auto* table = new QTableWidget(this);
  table->setObjectName(QStringLiteral("UpdateData"));
  table->setColumnCount(4);
  table->setHorizontalHeaderLabels({QStringLiteral("Campo"), QStringLiteral("Valor modificado"),
                                    QStringLiteral("Valor actual"), QStringLiteral("Valor original")});
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(table);
  auto* conflicts = new QCheckBox(QStringLiteral("Mostrar sólo los campos en conflicto"), this);
  conflicts->setObjectName(QStringLiteral("ConflictsOnly"));
  // Set before the signal is connected, so it does not fill the table early. It must agree with
  // the initial value of conflictsOnly_.
  conflicts->setChecked(true);
  connect(conflicts, &QCheckBox::toggled, this, [this](bool on) { SetShowConflictsOnly(on); });
  layout->addWidget(conflicts);
  auto* box = new QGroupBox(QStringLiteral("Acción de conciliación"), this);
  box->setObjectName(QStringLiteral("ActionGroup"));
  auto* boxLayout = new QVBoxLayout(box);
  actions_ = new QButtonGroup(this);
  for (const ActionChoice& c : kActions) {
    auto* radio = new QRadioButton(QString::fromUtf8(c.text), box);
    radio->setObjectName(QString::fromLatin1(c.name));
    // The action's numeric value serves as the button id, which Action casts back and SetAction
    // looks up.
    actions_->addButton(radio, static_cast<int>(c.action));
    boxLayout->addWidget(radio);
  }
  layout->addWidget(box);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("Buttons"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // Preselects an action, so pressing OK without touching the buttons returns raSkip.
  SetAction(TReconcileAction::raSkip);
  FillValues();
}

TReconcileAction TReconcileErrorForm::Action() const {
  const int id = actions_->checkedId();
  // checkedId is -1 while no button is checked.
  return id < 0 ? TReconcileAction::raSkip : static_cast<TReconcileAction>(id);
}

void TReconcileErrorForm::SetAction(TReconcileAction action) {
  if (auto* b = actions_->button(static_cast<int>(action))) b->setChecked(true);
}

void TReconcileErrorForm::SetShowConflictsOnly(bool value) {
  conflictsOnly_ = value;
  FillValues();
}

void TReconcileErrorForm::FillValues() {
  // Found by the object name given in the constructor; the two strings must stay equal, or this
  // returns null and the next line fails.
  auto* table = findChild<QTableWidget*>(QStringLiteral("UpdateData"));
  table->setRowCount(0);
  for (int i = 0; i < error_.FieldNames.size(); ++i) {
    const QString mine = Text(error_.NewValues, i);
    const QString current =
        error_.HasCurrent ? Text(error_.CurrentValues, i) : QStringLiteral("<Sin cambios>");
    const QString original = Text(error_.OldValues, i);
    // Compares the displayed texts, so values that print alike count as equal. With original 5,
    // modified 5 and current 7 the field is in conflict; without a current record the same field
    // is not, as only modified and original are compared.
    const bool differs = mine != original || (error_.HasCurrent && current != original);
    if (conflictsOnly_ && !differs) continue;
    // The loop index cannot serve as the row, since skipped fields leave it ahead: if field 0 is
    // filtered out, field 1 goes into row 0.
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, 0, new QTableWidgetItem(error_.FieldNames[i]));
    table->setItem(row, 1, new QTableWidgetItem(mine));
    table->setItem(row, 2, new QTableWidgetItem(current));
    table->setItem(row, 3, new QTableWidgetItem(original));
  }
}

TReconcileAction HandleReconcileError(TDataSet&, TUpdateKind kind, const EReconcileError& error) {
  TReconcileErrorForm form(error, kind);
  const int result = brivel::Desktop().ShowModal(form);
  return result == brivel::mrOk ? form.Action() : TReconcileAction::raAbort;
}
