/*
 * Shows the transfers of one document in a table, one row per entry. The constructor builds the
 * empty window; Mostrar replaces the entries and fills the rows. The two buttons of a row hand its
 * index to the owner's callbacks, and the owner can look that index up in Entradas.
 */
#include "module/UGnHistorial.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/Application.h"
#include "platform/db/CivilTime.h"
#include "rtl/DateTimeFormat.h"

namespace {

// The values are the column positions, and kColumnas is their count. The header labels in the
// constructor follow the same order, so a new column has to be added in both places.
enum Columna { kFecha, kCodigo, kMensaje, kUsuario, kVisualizar, kIr, kColumnas };

}  // namespace

TFrmHistorial::TFrmHistorial(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("FrmHistorial"));
  setWindowTitle(QStringLiteral("Historial del documento"));
  resize(1000, 420);
  auto* layout = new QVBoxLayout(this);
  LblDocumento = new QLabel(this);
  LblDocumento->setObjectName(QStringLiteral("LblDocumento"));
  layout->addWidget(LblDocumento);
  TblHistorial = new QTableWidget(0, kColumnas, this);
  TblHistorial->setObjectName(QStringLiteral("TblHistorial"));
  TblHistorial->setHorizontalHeaderLabels({QStringLiteral("Fecha"), QStringLiteral("Código"),
                                           QStringLiteral("Mensaje"), QStringLiteral("Usuario"), QString(),
                                           QString()});
  TblHistorial->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TblHistorial->setSelectionBehavior(QAbstractItemView::SelectRows);
  TblHistorial->setSelectionMode(QAbstractItemView::SingleSelection);
  TblHistorial->horizontalHeader()->setSectionResizeMode(kMensaje, QHeaderView::Stretch);
  TblHistorial->verticalHeader()->hide();
  layout->addWidget(TblHistorial, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  auto* cerrar = new QPushButton(QStringLiteral("Cerrar"), this);
  cerrar->setObjectName(QStringLiteral("BtnCerrar"));
  connect(cerrar, &QPushButton::clicked, this, &QDialog::close);
  bottom->addWidget(cerrar);
  layout->addLayout(bottom);
}

// Can be called again on the same window: the entries, the row count and the cells are all
// replaced. FEntradas is set before the buttons are made, so the index each one captures points
// into the new list.
void TFrmHistorial::Mostrar(const QString& guid, std::vector<HistoryEntry> entries) {
  FEntradas = std::move(entries);
  LblDocumento->setText(
      QStringLiteral("Identificador Archivo %1: %2 transferencias").arg(guid).arg(FEntradas.size()));
  TblHistorial->setRowCount(static_cast<int>(FEntradas.size()));
  for (int r = 0; r < static_cast<int>(FEntradas.size()); ++r) {
    const HistoryEntry& e = FEntradas[static_cast<std::size_t>(r)];
    auto* codigo = new QTableWidgetItem(QString::number(e.code));
    codigo->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The timeline reads by colour: green transferred, red failed.
    codigo->setForeground(e.code == 0 ? QColor(0, 128, 0) : QColor(192, 0, 0));
    TblHistorial->setItem(r, kFecha, new QTableWidgetItem(rtl::DateTimeToStr(brivel::db::FromCivilMs(e.ms))));
    TblHistorial->setItem(r, kCodigo, codigo);
    TblHistorial->setItem(r, kMensaje, new QTableWidgetItem(e.message));
    TblHistorial->setItem(r, kUsuario, new QTableWidgetItem(e.user));
    // Takes the address of the callback member, not a copy, so a callback assigned after Mostrar
    // still works. The row number is captured by value, and a click with no callback set does
    // nothing.
    auto button = [this, r](const QString& text, const char* name, const std::function<void(int)>* handler) {
      auto* b = new QPushButton(text, TblHistorial);
      b->setObjectName(QString::fromLatin1(name) + QString::number(r));
      connect(b, &QPushButton::clicked, this, [r, handler] {
        if (*handler) Application().Run([r, handler] { (*handler)(r); });
      });
      return b;
    };
    QPushButton* ver = button(QStringLiteral("Visualizar"), "BtnVisualizar", &OnVisualizar);
    // Without complete filing data there is no document to ask for, so the button stays visible
    // but disabled.
    ver->setEnabled(e.hasKey);
    TblHistorial->setCellWidget(r, kVisualizar, ver);
    TblHistorial->setCellWidget(r, kIr,
                                button(QStringLiteral("Ir al registro"), "BtnIrAlRegistro", &OnIrAlRegistro));
  }
  // Fits the columns to their contents; the message column then takes the width that is left.
  TblHistorial->resizeColumnsToContents();
  TblHistorial->horizontalHeader()->setSectionResizeMode(kMensaje, QHeaderView::Stretch);
}
