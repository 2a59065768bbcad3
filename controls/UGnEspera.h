#pragma once
// Wait window of uncounted long work on the UI thread: a message, the time since it was shown
// (refreshed every second) and a marquee bar. The caller sets Label1's text, shows the window and
// destroys it when done; showing it pumps the message queue so it paints before the work starts.

#include <QDateTime>
#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;
class QTimer;

// Makes every wait for the rows still arriving at a client dataset (TClientDataSet::RowWait) show
// the wait window until they are in.
void EsperarFilasConVentana();

class TFrmEspera : public QDialog {
  Q_OBJECT

 public:
  explicit TFrmEspera(QWidget* owner = nullptr);

  QLabel* Label1 = nullptr;
  QLabel* LblTimeEllapsed = nullptr;

  // Sets the message and shows the window (shorthand for Label1->setText then show()).
  void Mostrar(const QString& message);
  // Refreshes the elapsed-time label now (the timer does it every second).
  void ActualizarTiempo();
  bool TimerActivo() const;
  QDateTime HoraDeInicio() const { return gDtHorInic; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QDateTime gDtHorInic;
  QProgressBar* ProgressBar1 = nullptr;
  QTimer* Timer1 = nullptr;
};
