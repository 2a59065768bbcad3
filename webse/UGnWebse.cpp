/*
 * Builds the screen that edits GN_WEBSE from a single column table. The SELECT, the dataset's
 * fields, the grid columns and the detail edits are all generated from kColumnas, so a column
 * added there reaches all of them. The constructor creates the dataset first, then links the data
 * source, the grid and the edits to it. FormCreate later attaches the query helper and the post
 * handler before handing over to the base form's start-up.
 */
#include "webse/UGnWebse.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <algorithm>

#include "controls/UBrivelDBgrid.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "data/USDataSource.h"
#include "notes/KNotas.h"
#include "platform/dbctrls/TDBEdit.h"
#include "qbe/KDBQBE.h"

namespace {

// One column of the table. A size of 0 belongs to types without a text length and means that the
// edit gets no limit. The labels hold UTF-8 text, so they must be read with fromUtf8, unlike the
// ASCII names.
struct Columna {
  const char* name;
  TFieldType type;
  int size;
  bool required;
  const char* label;
  bool detail;  // shown in the detail area
};

// GN_WEBSE without BDE_PASS, in table order.
const Columna kColumnas[] = {
    {"ACT_USUA", TFieldType::ftFixedChar, 8, true, "Usuario", false},
    {"ACT_HORA", TFieldType::ftDateTime, 0, false, "Hora", false},
    {"ACT_ESTA", TFieldType::ftFixedChar, 1, true, "Operación", false},
    {"COD_EMPR", TFieldType::ftSmallint, 0, true, "Empresa", true},
    {"TIP_SERV", TFieldType::ftFixedChar, 1, true, "Tipo de Servicio", true},
    {"WES_WSDL", TFieldType::ftFixedChar, 100, false, "Descripción del Servicio (WSDL)", true},
    {"WES_URLU", TFieldType::ftString, 255, false, "Dirección del Servicio", true},
    {"WES_SERV", TFieldType::ftFixedChar, 100, false, "Nombre del Servicio", true},
    {"WES_PEUR", TFieldType::ftFixedChar, 100, false, "Puerto del Servicio", true},
    {"BDE_SERV", TFieldType::ftString, 50, false, "Servidor de Base de Datos", true},
    {"BDE_NOBD", TFieldType::ftString, 20, false, "Base de Datos", true},
    {"BDE_USER", TFieldType::ftString, 20, false, "Usuario de Base de Datos", true},
    {"BDE_MOTO", TFieldType::ftFixedChar, 1, false, "Motor de Base de Datos", true},
    {"CAS_CONT", TFieldType::ftInteger, 0, false, "Secuencial Flujo", true},
    {"EMP_CODA", TFieldType::ftString, 32, false, "Código de la Empresa en el Servicio", true},
    {"MAN_CONT", TFieldType::ftFixedChar, 1, false, "Maneja Contenedor", true},
    {"MAN_PROX", TFieldType::ftFixedChar, 1, false, "Maneja Proxy", true},
    {"RUT_CONT", TFieldType::ftString, 255, false, "Ruta del Contenedor", true},
    {"DIR_PROX", TFieldType::ftString, 255, false, "Dirección del Proxy", true},
};
// Counts the leading ACT_ rows, for which the grid columns are added with false. It depends on
// their place at the top of kColumnas: a row inserted before them would shift which columns are
// hidden.
constexpr int kColumnasOcultas = 3;

}  // namespace

TFrmGnWebse::TFrmGnWebse(QWidget* parent) : TfrmFormaMaestro(parent) {
  setObjectName(QStringLiteral("FrmGnWebse"));
  setWindowTitle(QStringLiteral("FrmGnWebse"));
  QFont tahoma(QStringLiteral("Tahoma"));
  tahoma.setPointSize(8);
  setFont(tahoma);
  NotasBrivel->SetTituloForma(QStringLiteral("Servicios de Integración"));
  DCOMCnction->SetServerGUID(QStringLiteral("{7FEE1370-313A-4963-B17C-7FC81F64B205}"));
  DCOMCnction->SetServerName(QStringLiteral("KGnLgpav.KGnLgpavDmr"));
  // Must come before the next lines: the data source takes the dataset made here, and the edits of
  // CrearDetalle bind to that source.
  CrearDataSet();
  dtsFrm->SetDataSet(SClntDtStGnWebse);
  for (int i = 0; i < static_cast<int>(std::size(kColumnas)); ++i)
    DBGFrm->AddColumn(QString::fromLatin1(kColumnas[i].name), i >= kColumnasOcultas);
  CrearDetalle();
}

TFrmGnWebse::~TFrmGnWebse() = default;

QString TFrmGnWebse::SqlGnWebse() {
  // The columns are named one by one instead of using *, which keeps BDE_PASS out of the data this
  // screen requests.
  QStringList names;
  for (const Columna& c : kColumnas) names << QString::fromLatin1(c.name);
  return QStringLiteral("SELECT ") + names.join(u',') + QStringLiteral("\n  FROM GN_WEBSE");
}

void TFrmGnWebse::CrearDataSet() {
  SClntDtStGnWebse = new SClientDataSet(this);
  SClntDtStGnWebse->setObjectName(QStringLiteral("SClntDtStGnWebse"));
  SClntDtStGnWebse->SetProviderName(QStringLiteral("SPrvdrGnWebse"));
  SClntDtStGnWebse->SetRemoteServer(DCOMCnction);
  SClntDtStGnWebse->SetSMainTable(QStringLiteral("GN_WEBSE"));
  SClntDtStGnWebse->SetSAuditFields(true);
  SClntDtStGnWebse->SetCommandText(SqlGnWebse());
  for (const Columna& c : kColumnas) {
    // The fields are declared from the same rows as the SELECT, so names and order match the
    // query's.
    TField& field = SClntDtStGnWebse->AddField(QString::fromLatin1(c.name), c.type, c.size);
    field.Required = c.required;
    // WES_URLU, with a label of 22 characters and size 255, gets width 40; COD_EMPR, with size 0,
    // gets the 7 of "Empresa". Converting from UTF-8 first makes an accented letter count as one.
    field.SetDisplayLabel(QString::fromUtf8(c.label));
    // Wide enough for the title, never wider than a long address needs on screen.
    field.DisplayWidth = std::max(int(QString::fromUtf8(c.label).size()), std::min(c.size, 40));
  }
}

void TFrmGnWebse::CrearDetalle() {
  QWidget* area = ScBFrm->widget();
  auto* layout = new QHBoxLayout(area);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(16);
  QFormLayout* columns[2] = {new QFormLayout, new QFormLayout};
  int n = 0;
  for (const Columna& c : kColumnas) {
    if (!c.detail) continue;
    auto* edit = new TDBEdit(area);
    edit->setObjectName(QStringLiteral("DBEdt") + QString::fromLatin1(c.name));
    edit->SetDataSource(dtsFrm);
    edit->SetDataField(QString::fromLatin1(c.name));
    // Stops typing at the column's length. Size 0 has to be skipped, because a maximum of 0 would
    // refuse all input.
    if (c.size > 0) edit->setMaxLength(c.size);
    // n advances only for detail rows. The first eight, COD_EMPR to BDE_NOBD, go to the left
    // column and the other eight to the right.
    columns[n++ < 8 ? 0 : 1]->addRow(QString::fromUtf8(c.label), edit);
  }
  for (QFormLayout* column : columns) {
    // The form layouts are created without a parent; setLayout hands each to its holder, which the
    // area owns. Equal stretch gives both halves the same share of the width.
    auto* holder = new QWidget(area);
    holder->setLayout(column);
    layout->addWidget(holder, 1);
  }
}

void TFrmGnWebse::FormCreate() {
  DBQbe1->SetDataset(SClntDtStGnWebse);
  dtsFrm->SetDataSet(SClntDtStGnWebse);
  // Set before the base FormCreate below, so the start-up finds the program name in place.
  gStNomProg = QStringLiteral("KGnWebse");
  // Registered before the start-up binds the change log, so the stamp comes before the log row.
  RegistrarBeforePost(*SClntDtStGnWebse);
  TfrmFormaMaestro::FormCreate();
}
