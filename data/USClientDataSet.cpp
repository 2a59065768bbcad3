/*
 * Keeps the command text and the SQL lines equal whichever of them is written, and sends local
 * changes to the server after each post or delete when AutoApply is on. Errors the server returns
 * for a record go to the reconcile handler, by default NorvaReconcileError, which the constructor
 * binds.
 */
#include "data/USClientDataSet.h"

#include "platform/dbctrls/RecError.h"
#include "rtl/Exceptions.h"

SClientDataSet::SClientDataSet(QObject* owner) : TClientDataSet(owner) {
  OnReconcileError = [this](TClientDataSet& ds, const EReconcileError& e, TUpdateKind kind,
                            TReconcileAction& action) { NorvaReconcileError(ds, e, kind, action); };
  FSQL.OnChange = [this] { SetCommandText(FSQL.Text()); };
}

void SClientDataSet::SetSQL(const QStringList& lines) {
  if (TStringList::TextOf(lines) == FSQL.Text()) return;
  Close();
  FSQL.BeginUpdate();
  FSQL.Assign(lines);
  FSQL.EndUpdate();
  if (CommandText() != FSQL.Text()) SetCommandText(FSQL.Text());
}

void SClientDataSet::SetCommandText(const QString& text) {
  TClientDataSet::SetCommandText(text);
  // The comparison ends the round trip: a change in FSQL arrives here through OnChange with the
  // same text and goes no further.
  if (FSQL.Text() != text) FSQL.SetText(text);
}

void SClientDataSet::Loaded() {
  if (!CommandText().isEmpty() && CommandText() != FSQL.Text()) FSQL.SetText(CommandText());
}

void SClientDataSet::Post() {
  TClientDataSet::Post();
  ApplyAutomatically();
}

void SClientDataSet::Delete() {
  TClientDataSet::Delete();
  ApplyAutomatically();
}

void SClientDataSet::ApplyAutomatically() {
  // Applying() keeps a post or delete made while updates are being applied from starting a second
  // round.
  if (!FAutoApply || Applying()) return;
  if (ChangeCount() < 1) return;
  // Rethrown with the component's name in front, so the message tells which dataset failed;
  // callers get a plain rtl::Exception whatever the original type was.
  try {
    ApplyUpdates(-1);
  } catch (const rtl::Exception& e) {
    throw rtl::Exception(Name() + QStringLiteral(": ") + e.Message());
  } catch (const std::exception& e) {
    throw rtl::Exception(Name() + QStringLiteral(": ") + QString::fromUtf8(e.what()));
  }
}

void SClientDataSet::BrivelReconcileError(TClientDataSet&, const EReconcileError& error, TUpdateKind,
                                          TReconcileAction&) {
  throw rtl::EDatabaseError(error.Message());
}

void SClientDataSet::NorvaReconcileError(TClientDataSet& dataSet, const EReconcileError& error,
                                         TUpdateKind updateKind, TReconcileAction& action) {
  action = HandleReconcileError(dataSet, updateKind, error);
  // A refused deletion has no record left to edit; the dataset stands on another one.
  if (action != TReconcileAction::raCancel && updateKind != TUpdateKind::ukDelete && dataSet.Active() &&
      !dataSet.IsEmpty())
    dataSet.Edit();
}
