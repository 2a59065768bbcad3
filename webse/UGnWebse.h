#pragma once
// TFrmGnWebse: the integration-service settings screen, a master form over GN_WEBSE: one row per
// company and service type, every column but the database password (which never leaves the
// server). Administrators keep here the service address that the interface-log screen uses.
// Edits, inserts and deletes go to the server at once through provider "SPrvdrGnWebse"; the
// change log records edits and deletions, and posts get ACT_HORA stamped with the server's time.

#include "framework/Ugnnorma.h"

class TFrmGnWebse : public TfrmFormaMaestro {
  Q_OBJECT

 public:
  explicit TFrmGnWebse(QWidget* parent = nullptr);
  ~TFrmGnWebse() override;

  // The screen's command text: the settings columns of GN_WEBSE.
  static QString SqlGnWebse();

  SClientDataSet* SClntDtStGnWebse = nullptr;

 protected:
  void FormCreate() override;

 private:
  void CrearDataSet();
  void CrearDetalle();
};
