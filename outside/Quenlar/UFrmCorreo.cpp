/*
 * Builds the compose dialog and leaves its fields for the caller to read. The buttons only close
 * it as accepted or rejected; it neither checks the input nor sends anything.
 */
#include "outside/Quenlar/UFrmCorreo.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrmCorreo::TFrmCorreo(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("FrmCorreo"));
  setWindowTitle(QStringLiteral("Correo Electrónico"));
  // Each edit gets an object name equal to its member's name, so it can be found through Qt's
  // object tree.
  auto edit = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    return e;
  };
  EdtPara = edit("EdtPara");
  EdtCC = edit("EdtCC");
  EdtAsunto = edit("EdtAsunto");
  MemCuerpo = new QPlainTextEdit(this);
  MemCuerpo->setObjectName(QStringLiteral("MemCuerpo"));
  BtnEnviar = new QPushButton(QStringLiteral("&Enviar"), this);
  BtnEnviar->setObjectName(QStringLiteral("BtnEnviar"));
  BtnCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
  BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
  auto* fields = new QFormLayout;
  fields->addRow(QStringLiteral("Para:"), EdtPara);
  fields->addRow(QStringLiteral("CC:"), EdtCC);
  fields->addRow(QStringLiteral("Asunto:"), EdtAsunto);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BtnEnviar);
  buttons->addWidget(BtnCancelar);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  // The stretch factor gives the body the extra height when the window grows.
  layout->addWidget(MemCuerpo, 1);
  layout->addLayout(buttons);
  resize(520, 380);
  // Accepting works even with no recipient; Enviar refuses that later, once the window has closed.
  connect(BtnEnviar, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
}
