/*
 * Lists pending causes in a read-only table with a totals line above it. The constructor builds
 * the empty widgets once; Mostrar then takes a list of causes, keeps it and refills the table, and
 * may be called again with a new list. Column 0 carries the cause's index in FCausas, which a
 * double click reads back and passes to OnFiltrarCausa, so the table and FCausas have to come from
 * the same list.
 */
#include "module/UGnPendientes.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/Application.h"
#include "platform/db/CivilTime.h"
#include "rtl/DateTimeFormat.h"

using brivel::worklist::PendingCause;

namespace {

// The index travels with the cell under UserRole, out of sight, so the click handler need not
// search FCausas by text.
QTableWidgetItem* Texto(const QString& text, int cause) {
  auto* item = new QTableWidgetItem(text);
  item->setData(Qt::UserRole, cause);
  return item;
}

QTableWidgetItem* Numero(int value) {
  auto* item = new QTableWidgetItem(QString::number(value));
  item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

QTableWidgetItem* Fecha(std::int64_t ms) {
  // The session's format, as the grid shows the same times.
  return new QTableWidgetItem(rtl::DateTimeToStr(brivel::db::FromCivilMs(ms)));
}

}  // namespace

TFrmPendientes::TFrmPendientes(QWidget* owner) : TFrmDrillDown(owner) {
  setObjectName(QStringLiteral("FrmPendientes"));
  setWindowTitle(QStringLiteral("Pendientes"));
  resize(900, 500);
  auto* layout = new QVBoxLayout(this);
  LblTotales = new QLabel(this);
  LblTotales->setObjectName(QStringLiteral("LblTotales"));
  layout->addWidget(LblTotales);
  TblPendientes = new QTableWidget(0, 5, this);
  TblPendientes->setObjectName(QStringLiteral("TblPendientes"));
  TblPendientes->setHorizontalHeaderLabels({QStringLiteral("Causa"), QStringLiteral("Documentos"),
                                            QStringLiteral("Intentos"), QStringLiteral("Fallo más antiguo"),
                                            QStringLiteral("Último intento")});
  TblPendientes->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TblPendientes->setSelectionBehavior(QAbstractItemView::SelectRows);
  TblPendientes->setSelectionMode(QAbstractItemView::SingleSelection);
  TblPendientes->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  TblPendientes->verticalHeader()->hide();
  TblPendientes->setToolTip(
      QStringLiteral("Doble clic: mostrar en la grilla los fallos pendientes de la causa"));
  connect(TblPendientes, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    // Column 0 is read whichever cell was hit, since only Texto stores an index; without
    // OnFiltrarCausa set, the double click does nothing.
    const int cause = TblPendientes->item(row, 0)->data(Qt::UserRole).toInt();
    if (OnFiltrarCausa) Application().Run([this, cause] { OnFiltrarCausa(cause); });
  });
  layout->addWidget(TblPendientes, 1);

  AgregarPie(layout);
}

// Rows are made in the order of the list, so row and index agree, and the totals are summed on the
// way. Two causes with 3 and 2 documents and 5 and 4 attempts read "5 documentos pendientes, 9
// intentos fallidos, 2 causas"; an empty list leaves no rows and gets its own sentence.
void TFrmPendientes::Mostrar(std::vector<PendingCause> causes) {
  FCausas = std::move(causes);
  int documents = 0;
  int attempts = 0;
  TblPendientes->setRowCount(static_cast<int>(FCausas.size()));
  for (int r = 0; r < static_cast<int>(FCausas.size()); ++r) {
    const PendingCause& c = FCausas[static_cast<std::size_t>(r)];
    TblPendientes->setItem(r, 0, Texto(c.cause, r));
    TblPendientes->setItem(r, 1, Numero(c.documents));
    TblPendientes->setItem(r, 2, Numero(c.attempts));
    TblPendientes->setItem(r, 3, Fecha(c.oldestMs));
    TblPendientes->setItem(r, 4, Fecha(c.lastMs));
    documents += c.documents;
    attempts += c.attempts;
  }
  TblPendientes->resizeColumnsToContents();
  TblPendientes->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  LblTotales->setText(FCausas.empty()
                          ? QStringLiteral("No hay documentos pendientes")
                          : QStringLiteral("%1 documentos pendientes, %2 intentos fallidos, %3 causas")
                                .arg(documents)
                                .arg(attempts)
                                .arg(FCausas.size()));
}
