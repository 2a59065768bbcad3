#pragma once
// The reconcile-error dialog: shows a record the server refused (update kind, message, and the
// modified, current and original value of each field) and lets the user pick the action.

#include <QDialog>

#include "platform/db/TClientDataSet.h"

class QButtonGroup;

class TReconcileErrorForm final : public QDialog {
 public:
  TReconcileErrorForm(const EReconcileError& error, TUpdateKind kind, QWidget* parent = nullptr);
  TReconcileAction Action() const;
  void SetAction(TReconcileAction action);
  // Shows only the fields whose values differ (default) or all of them.
  void SetShowConflictsOnly(bool value);

  static QString UpdateKindText(TUpdateKind kind);

 private:
  void FillValues();
  const EReconcileError& error_;
  QButtonGroup* actions_ = nullptr;
  bool conflictsOnly_ = true;
};

// Shows the dialog through the desktop services and returns the chosen action; closing it
// without OK gives raAbort.
TReconcileAction HandleReconcileError(TDataSet& dataSet, TUpdateKind kind, const EReconcileError& error);
