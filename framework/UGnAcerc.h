#pragma once
// The about box: the screen's title and file, client and server dates and versions, memory and
// free disk figures, and the maker's notice.

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

class TFrmGnAcerc final : public QDialog {
  Q_OBJECT

 public:
  explicit TFrmGnAcerc(QWidget* owner = nullptr);

  // Stores the six texts and sets the maker's notice with the current year.
  void PGn_Acercade(const QString& pApplicationName, const QString& pFileName,
                    const QString& pVersionServidor, const QString& pFechaServidor,
                    const QString& pVersionCliente, const QString& pFechaCliente);

  // Fills the labels; runs when the box is shown.
  void FormShow();
  void OkButtonClick();

  // The maker's notice for `year`.
  static QString Copyright(int year);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* AddValue(class QGridLayout* grid, int row, const QString& caption, const QString& name);

  QString FApplicationName;
  QString FFileName;
  QString FVersionServidor;
  QString FFechaServidor;
  QString FVersionCliente;
  QString FFechaCliente;

  QLabel* LblCaption = nullptr;
  QLabel* lblArchivo = nullptr;
  QLabel* LblFechaCliente = nullptr;
  QLabel* LblFechaServidor = nullptr;
  QLabel* nVersionCliente = nullptr;
  QLabel* nVersionServidor = nullptr;
  QLabel* LblMemoriaTotal = nullptr;
  QLabel* LblMemoriaUsada = nullptr;
  QLabel* lblLibre = nullptr;
  QLabel* LblCprght = nullptr;
  QPushButton* OkButton = nullptr;
};
