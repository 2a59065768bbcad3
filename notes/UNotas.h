#pragma once
// TFrmNotas: the modal window in which a user keeps the notes of a screen or of one record of it
// (table GN_NOTAS), with the note's mail details (GN_CONOT), its files (GN_NFILE) and the alert
// mail to the alternate user. Each entry point binds every dataset to the given connection
// first; the caller creates the window for one entry point and frees it afterwards.

#include <QDialog>
#include <QString>
#include <memory>

#include "rtl/Exceptions.h"

class QLabel;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QPushButton;
class SClientDataSet;
class SDataSource;
class TDataSet;
class TDCOMConnection;
class TKNavegador;

class TDBCheckBox;
class TDBEdit;
class TDBGrid;
class TDBLookupComboBox;

class TDBCmbCodigoBox;

namespace brivel::notes {
class NoteFileList;

// Refuses a change without telling the user (a change of the mail details while the note is
// being edited); handlers that catch it show nothing.
class ESilentRefusal final : public rtl::Exception {
 public:
  ESilentRefusal() : rtl::Exception(QString()) {}
};
}  // namespace brivel::notes

class TFrmNotas final : public QDialog {
  Q_OBJECT

 public:
  explicit TFrmNotas(QWidget* owner = nullptr);
  ~TFrmNotas() override;

  // Shows the notes the user may see for the screen, or for the record when pNombreCampo is set.
  void PGenerarNotas(QObject* pOwner, TDCOMConnection* pDCServidor, const QString& pCodigoUsuario,
                     const QString& pNombreForma, const QString& pTituloForma, const QString& pNombreCampo,
                     const QString& pTituloCampo, const QString& pTemaCampo);
  // Shows the user's own note pRmtNota of the screen.
  void PGenerarNotaUnica(QObject* pOwner, TDCOMConnection* pDCServidor, const QString& pCodigoUsuario,
                         const QString& pNombreForma, const QString& pTituloForma,
                         const QString& pNombreCampo, const QString& pTituloCampo, const QString& pTemaCampo,
                         int pRmtNota);
  // True when at least one note visible to the user exists; shows nothing.
  bool PExistenNotas(QObject* pOwner, TDCOMConnection* pDCServidor, const QString& pCodigoUsuario,
                     const QString& pNombreForma, const QString& pNombreCampo, const QString& pTemaCampo,
                     const QString& pAliasName);
  // Shows note pInRmtNota of screen pStForNota; "S" when a note was saved or deleted meanwhile.
  QString PVerNota(QObject* pOwner, TDCOMConnection* pDCServidor, const QString& pCodUsua,
                   const QString& pStForNota, int pInRmtNota);

  SClientDataSet& QryGnNotas() const { return *qryGnNotas_; }
  SClientDataSet& QryGnConot() const { return *qryGnConot_; }
  SClientDataSet& QryGnNfile() const { return *qryGnNfile_; }
  SClientDataSet& QryExiste() const { return *qryExiste_; }
  SClientDataSet& QryTemporal() const { return *qryTemporal_; }
  SClientDataSet& QryUsuarios() const { return *qryUsuarios_; }
  SClientDataSet& QryValidar() const { return *qryValidar_; }
  bool Modificado() const { return gBoModificado; }
  int RmtNota() const { return FRMT_NOTA; }

  // The switch between the detail view and the grid of all notes.
  void SpBCambiarClick();
  // Loads the note-printing library and hands it the notes being shown.
  void SpBImprimirClick();
  // The alert check box was clicked.
  void DBCBAlertasClick();

 private:
  void BuildDataSets();
  void BuildLayout();
  QWidget* BuildNotesTab();
  QWidget* BuildTextTab();
  QWidget* BuildFilesTab();
  void Bind(TDCOMConnection* connection);
  void FillStatusBar();
  void SetWindowState(const QString& user, const QString& form, const QString& field, const QString& key,
                      const QString& alias, const QString& title);
  void OpenNotes(const QStringList& lines);
  void RunModal();
  QDateTime ServerTime() const;

  // Handlers of the notes dataset.
  void NotasAfterOpen();
  void NotasAfterScroll();
  void NotasNewRecord();
  void NotasAfterEdit();
  void NotasBeforePost();
  void SaveNoteForFile();
  void NotasAfterPost();
  void NotasBeforeDelete();
  void NotasAfterDelete();
  void AleNotaChange();
  void EnableAlertControls(bool enabled);
  // Handlers of the mail details.
  void ConotRefuseWhileNoteEdited();
  void ConotNewRecord();
  void ConotCodEmplChange();
  void ConotCalcFields();
  void ConotAfterPost();
  void OpenMailDetails();
  void SendAlertMail();

  QString FUsuario;
  QString FNombreForma;
  QString FNombreCampo;
  QString FTemaCampo;
  QString FAliasName;
  QString FTituloForma;
  int FRMT_NOTA = 0;
  bool gBoModificado = false;
  TDCOMConnection* connection_ = nullptr;

  SClientDataSet* qryGnNotas_ = nullptr;
  SClientDataSet* qryGnConot_ = nullptr;
  SClientDataSet* qryGnNfile_ = nullptr;
  SClientDataSet* qryExiste_ = nullptr;
  SClientDataSet* qryTemporal_ = nullptr;
  SClientDataSet* qryUsuarios_ = nullptr;
  SClientDataSet* qryValidar_ = nullptr;
  SClientDataSet* qryBiEmple_ = nullptr;
  SDataSource* dtsGnNotas_ = nullptr;
  SDataSource* dtsGnNfile_ = nullptr;
  SDataSource* dtsUsuarios_ = nullptr;
  std::unique_ptr<brivel::notes::NoteFileList> files_;

  TKNavegador* dbnNotas_ = nullptr;
  QStackedWidget* views_ = nullptr;
  QTabWidget* pages_ = nullptr;
  TDBGrid* dbgNotas_ = nullptr;
  TDBCheckBox* dbcbAlertas_ = nullptr;
  TDBCheckBox* dbcbCorreo_ = nullptr;
  TDBCheckBox* dbcbCumplida_ = nullptr;
  TDBCheckBox* dbcbMostrar_ = nullptr;
  TDBEdit* dbeFecha_ = nullptr;
  QToolButton* spbFecha_ = nullptr;
  TDBCmbCodigoBox* dbccPrioridad_ = nullptr;
  TDBLookupComboBox* dblcUsuAlte_ = nullptr;
  QLabel* statusUser_ = nullptr;
  QLabel* statusTime_ = nullptr;
};
