#pragma once
// The compose window of the mail library: recipients, copies, subject and body of a mail whose
// attachment is the screen's rows.

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TFrmCorreo : public QDialog {
  Q_OBJECT

 public:
  explicit TFrmCorreo(QWidget* owner = nullptr);

  QLineEdit* EdtPara = nullptr;
  QLineEdit* EdtCC = nullptr;
  QLineEdit* EdtAsunto = nullptr;
  QPlainTextEdit* MemCuerpo = nullptr;
  QPushButton* BtnEnviar = nullptr;
  QPushButton* BtnCancelar = nullptr;
};
