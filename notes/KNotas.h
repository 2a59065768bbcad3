#pragma once
// TKNotas: the toolbar button that gives a screen its notes. Clicked, it opens the notes window on
// the notes of the screen, or of the current record of DataSet (keyed by the field Campo), and
// then shows by its picture whether such notes exist ("NOTASB") or not ("NOTAS"). Bound to a
// dataset it checks again after every scroll and every post. The button owns neither DataSet nor
// Servidor; destroyed or bound to another dataset, it gives the dataset back the handlers it found
// there (unless someone replaced its hooks meanwhile).

#include <QPointer>
#include <QString>
#include <QToolButton>

#include "platform/db/TDataSet.h"

class TDCOMConnection;
class TField;

// The text that identifies a record by `field`: digits of an integer, the general form of a float
// (regional decimal separator), the regional date and long time of a date (no time at midnight),
// a string as it is, and empty for any other type.
QString NotesKeyText(const TField& field);

class TKNotas : public QToolButton {
  Q_OBJECT

 public:
  explicit TKNotas(QWidget* owner = nullptr);
  ~TKNotas() override;

  TDataSet* DataSet() const { return FDataSet; }
  // Installs the record hooks on a new dataset (the same one again does nothing; nullptr only
  // takes them off the previous one).
  void SetDataSet(TDataSet* dataSet);
  const QString& TituloForma() const { return FTituloForma; }
  void SetTituloForma(const QString& value) { FTituloForma = value; }
  const QString& Forma() const { return FForma; }
  void SetForma(const QString& value) { FForma = value; }
  const QString& Campo() const { return FCampo; }
  void SetCampo(const QString& value) { FCampo = value; }
  const QString& Usuario() const { return FUsuario; }
  void SetUsuario(const QString& value) { FUsuario = value; }
  TDCOMConnection* Servidor() const { return FServidor; }
  void SetServidor(TDCOMConnection* value) { FServidor = value; }
  // "short|long": the short part is the tool tip.
  void SetHint(const QString& hint);

  // Whether the screen has notes for this user (screen notes only). Server errors propagate.
  bool ExistenNotas();
  // Opens the notes window, then refreshes the picture. Raises "La propiedad DataSet no ha sido
  // asiganda." when Campo is set without DataSet; errors of the window reach the caller.
  void Click();
  // Asks ExistenNotas and shows "NOTASB" when notes exist, else "NOTAS" (the master form's start).
  void RefrescarGlyph() { ShowExistence(ExistenNotas()); }
  // "NOTASB" or "NOTAS".
  const QString& Glyph() const { return glyph_; }
  void SetGlyph(const QString& name);

 private:
  struct Hook;
  void RecordHook(const TDataSetNotifyEvent& saved, TDataSet& dataSet);
  void Unhook();
  void ShowExistence(bool exist) { SetGlyph(exist ? QStringLiteral("NOTASB") : QStringLiteral("NOTAS")); }

  QPointer<TDataSet> FDataSet;
  QString FTituloForma;
  QString FForma;
  QString FCampo;
  QString FUsuario;
  TDCOMConnection* FServidor = nullptr;
  TDataSetNotifyEvent FAfterScroll;
  TDataSetNotifyEvent FAfterPost;
  QString glyph_;
};
