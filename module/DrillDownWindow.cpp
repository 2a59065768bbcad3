/*
 * Builds the footer that drill-down dialogs share: a status label that takes the spare width, then
 * the two buttons. LblEstado is null until AgregarPie has run, so MostrarEstado must come after
 * it.
 */
#include "module/DrillDownWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Application.h"

TFrmDrillDown::TFrmDrillDown(QWidget* owner) : QDialog(owner) {}

void TFrmDrillDown::AgregarPie(QVBoxLayout* layout) {
  auto* bottom = new QHBoxLayout;
  LblEstado = new QLabel(this);
  LblEstado->setObjectName(QStringLiteral("LblEstado"));
  bottom->addWidget(LblEstado, 1);
  BtnTodos = new QPushButton(QStringLiteral("Todos"), this);
  BtnTodos->setObjectName(QStringLiteral("BtnTodos"));
  BtnTodos->setEnabled(false);
  // OnTodos is read at each click, so it may be assigned after the footer is built; while it is
  // empty, a click does nothing.
  connect(BtnTodos, &QPushButton::clicked, this, [this] {
    if (OnTodos) Application().Run([this] { OnTodos(); });
  });
  BtnCerrar = new QPushButton(QStringLiteral("Cerrar"), this);
  BtnCerrar->setObjectName(QStringLiteral("BtnCerrar"));
  connect(BtnCerrar, &QPushButton::clicked, this, &QDialog::close);
  bottom->addWidget(BtnTodos);
  bottom->addWidget(BtnCerrar);
  layout->addLayout(bottom);
}

void TFrmDrillDown::MostrarEstado(const QString& text) {
  LblEstado->setText(text);
}
