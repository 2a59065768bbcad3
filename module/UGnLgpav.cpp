#include "module/UGnLgpav.h"

#include <QAction>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/UBrivelDBgrid.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "data/USDataSource.h"
#include "docservice/MTOMClientLibrary.h"
#include "framework/TempDocumentName.h"
#include "module/DGnLgpav.h"
#include "module/RptGnLgpav.h"
#include "notes/KNotas.h"
#include "platform/Application.h"
#include "platform/BusyCursor.h"
#include "platform/DesktopServices.h"
#include "platform/dbctrls/TDBEdit.h"
#include "platform/dbctrls/TDBMemo.h"
#include "qbe/KDBQBE.h"
#include "rtl/Exceptions.h"
#include "rtl/NumberFormat.h"

TFrmGnLgpav* FrmGnLgpav = nullptr;

namespace {

// Detail edits: label, field, right-to-left.
struct DetailSpec {
  const char* label;
  const char* field;
  bool rightToLeft;
};

const DetailSpec kGenerales[] = {
    {"Secuencial", "RMT_LOGE", false},        {"Identificador Archivo", "ADJ_GUID", false},
    {"Codigo Retorno", "COD_RETO", false},    {"Archivo Original", "NOM_FILE", false},
    {"Identificación", "IDE_UPFL", false},    {"Usuario", "COD_USUA", false},
    {"Fecha Transacción", "FEC_TRAN", false},
};
const DetailSpec kPavik[] = {
    {"Radicado", "RAD_DOCU", false},
    {"Expediente", "EXP_DOCU", true},
    {"Identificador Documento", "IDE_DOCU", true},
    {"Tipo Documento", "TIP_DOCU", false},
    {"Serie Pavik", "SER_PAVI", false},
    {"SubSerie Pavik", "SUB_PAVI", false},
    {"Dependencia Pavik", "DEP_PAVI", false},
    {"Continente Pavik", "CON_PAVI", false},
    {"Pais Pavik", "PAI_PAVI", false},
    {"Dpto Pavik", "DTO_PAVI", false},
    {"Municipio Pavik", "MPI_PAVI", false},
};
const char* const kColumnas[] = {"ACT_USUA", "ACT_HORA", "ACT_ESTA", "COD_EMPR", "CAS_CONT", "ADJ_GUID",
                                 "RMT_LOGE", "COD_RETO", "MEN_RETO", "RAD_DOCU", "EXP_DOCU", "IDE_DOCU",
                                 "IDE_UPFL", "TIP_DOCU", "SER_PAVI", "SUB_PAVI", "DEP_PAVI", "CON_PAVI",
                                 "PAI_PAVI", "DTO_PAVI", "MPI_PAVI", "COD_USUA", "NOM_FILE"};
constexpr int kColumnasOcultas = 5;

QString EditName(const char* field) {
  return QStringLiteral("DBEdt") + QString::fromLatin1(field);
}

}  // namespace

TFrmGnLgpav::TFrmGnLgpav(QWidget* parent) : TfrmFormaMaestro(parent) {
  // The form's components find the data module's datasets by name.
  if (!DtmGnLgpav) throw rtl::Exception(QStringLiteral("No existe el módulo de datos DtmGnLgpav"));
  setObjectName(QStringLiteral("FrmGnLgpav"));
  setWindowTitle(QStringLiteral("FrmGnLgpav"));
  QFont tahoma(QStringLiteral("Tahoma"));
  tahoma.setPointSize(8);
  setFont(tahoma);
  NotasBrivel->SetTituloForma(QStringLiteral("Log Interface Miravel/Pavik"));
  DCOMCnction->SetServerGUID(QStringLiteral("{7FEE1370-313A-4963-B17C-7FC81F64B205}"));
  DCOMCnction->SetServerName(QStringLiteral("KGnLgpav.KGnLgpavDmr"));
  DtmGnLgpav->SetConexion(DCOMCnction);
  dtsFrm->SetDataSet(DtmGnLgpav->SClntDtStGnLgpav);
  for (int i = 0; i < static_cast<int>(std::size(kColumnas)); ++i)
    DBGFrm->AddColumn(QString::fromLatin1(kColumnas[i]), i >= kColumnasOcultas);
  CrearDetalle();
  CrearReporte();
  FrmGnLgpav = this;
}

TFrmGnLgpav::~TFrmGnLgpav() {
  if (FrmGnLgpav == this) FrmGnLgpav = nullptr;
}

void TFrmGnLgpav::CrearDetalle() {
  QWidget* area = ScBFrm->widget();
  auto* layout = new QHBoxLayout(area);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(16);
  auto addEdits = [this](QFormLayout* form, QWidget* owner, const DetailSpec* first, const DetailSpec* last) {
    for (const DetailSpec* spec = first; spec != last; ++spec) {
      auto* edit = new TDBEdit(owner);
      edit->setObjectName(EditName(spec->field));
      edit->SetDataSource(dtsFrm);
      edit->SetDataField(QString::fromLatin1(spec->field));
      edit->SetReadOnly(true);
      if (spec->rightToLeft) edit->setAlignment(Qt::AlignRight);
      form->addRow(QString::fromUtf8(spec->label), edit);
    }
  };
  auto* general = new QFormLayout;
  addEdits(general, area, std::begin(kGenerales), std::end(kGenerales));
  auto* message = new TDBMemo(area);
  message->setObjectName(EditName("MEN_RETO"));
  message->SetDataSource(dtsFrm);
  message->SetDataField(QStringLiteral("MEN_RETO"));
  message->Data().SetReadOnly(true);
  message->setMinimumHeight(80);
  general->addRow(QStringLiteral("Mensaje Retorno"), message);
  auto* left = new QWidget(area);
  left->setLayout(general);
  layout->addWidget(left, 3);

  GrpBxPavik = new QGroupBox(QStringLiteral("Información Pavik"), area);
  GrpBxPavik->setObjectName(QStringLiteral("GrpBxPavik"));
  auto* pavik = new QFormLayout(GrpBxPavik);
  addEdits(pavik, GrpBxPavik, std::begin(kPavik), std::end(kPavik));
  SpdBttnPreview = new QPushButton(QStringLiteral("Visualizar"), GrpBxPavik);
  SpdBttnPreview->setObjectName(QStringLiteral("SpdBttnPreview"));
  SpdBttnPreview->setFlat(true);
  SpdBttnPreview->setCursor(Qt::PointingHandCursor);
  SpdBttnPreview->setStyleSheet(QStringLiteral("QPushButton { color: #000080; font-weight: bold; }"));
  connect(SpdBttnPreview, &QPushButton::clicked, this,
          [this] { Application().Run([this] { SpdBttnPreviewClick(); }); });
  pavik->addRow(QString(), SpdBttnPreview);
  layout->addWidget(GrpBxPavik, 2);
}

void TFrmGnLgpav::CrearReporte() {
  FRptGnLgpav = std::make_unique<TRptGnLgpav>(
      DtmGnLgpav->SClntDtStGnLgpav, CdsGnEmpre,
      TRptGnLgpav::Valores{[] { return DtmGnLgpav->Empresa(); }, [] { return DtmGnLgpav->Usuario(); },
                           [] { return gStDateFormat; }});
  // The handler tells preview from print by its sender, so each passes itself.
  for (QToolButton* button : {spbPreview, spbReporte}) {
    button->setEnabled(true);
    connect(button, &QToolButton::clicked, this,
            [this, button] { Application().Run([this, button] { spbPreviewClick(button); }); });
  }
  for (QAction* item : {Imprimir3, Imprimir1}) {
    item->setEnabled(true);
    connect(item, &QAction::triggered, this,
            [this, item] { Application().Run([this, item] { spbPreviewClick(item); }); });
  }
}

void TFrmGnLgpav::spbPreviewClick(QObject* Sender) {
  FRptGnLgpav->spbPreviewClick(Sender, this);
}

void TFrmGnLgpav::FormCreate() {
  DBQbe1->SetDataset(DtmGnLgpav->SClntDtStGnLgpav);
  dtsFrm->SetDataSet(DtmGnLgpav->SClntDtStGnLgpav);
  gStNomProg = QStringLiteral("KGnLgpav");
  try {
    TfrmFormaMaestro::FormCreate();
  } catch (const std::exception& error) {
    // Without a session the screen has nothing to show: it says why and ends the application, as
    // a refused access does, so the host knows the screen did not start.
    Application().HandleException(&error);
    Application().Terminate();
    return;
  }
  if (Application().Terminated()) return;
  DtmGnLgpav->SetUsuario(gStCodUsua);
  DtmGnLgpav->SetEmpresa(rtl::StrToInt(gStCodEmpr));
}

void TFrmGnLgpav::cmbEmpresaChange() {
  TfrmFormaMaestro::cmbEmpresaChange();
  GetHTTPRIOServicesSettings();
}

void TFrmGnLgpav::GetHTTPRIOServicesSettings() {
  SClientDataSet& webse = *DtmGnLgpav->SClntDtStGnWebse;
  if (webse.Active()) webse.Close();
  webse.ParamByName(QStringLiteral("P_COD_EMPR")).SetValue(Application().Tag());
  webse.ParamByName(QStringLiteral("P_TIP_SERV")).SetValue(QStringLiteral("G"));
  webse.Open();
  if (!webse.IsEmpty()) FURLHTTPRIO = webse.FieldByName(QStringLiteral("WES_URLU"))->AsString().trimmed();
}

void TFrmGnLgpav::IsServiceOnline() {
  try {
    FHTTPRIODBStoreNativeObject = std::make_unique<THTTPrioClientObject>();
    const std::unique_ptr<T_SALIDA> salida = FHTTPRIODBStoreNativeObject->IsServiceOnline(FURLHTTPRIO);
    FServiceOnline = salida && salida->CODIGO_SALIDA.Value() == 0;
  } catch (const std::exception&) {
    FServiceOnline = false;
  }
  FHTTPRIODBStoreNativeObject.reset();
}

void TFrmGnLgpav::SpdBttnPreviewClick() {
  brivel::BusyCursor busy;
  IsServiceOnline();
  if (!FServiceOnline) return;
  TDataSet* ds = dtsFrm->DataSet();
  if (!ds || !ds->Active() || ds->IsEmpty()) return;
  for (const char* name : {"RAD_DOCU", "EXP_DOCU", "IDE_DOCU"})
    if (ds->FieldByName(QString::fromLatin1(name))->IsNull()) return;
  try {
    THTTPrioPavikClientObject pavik;
    FHTTPRIODBStoreNativeObject = std::make_unique<THTTPrioClientObject>();
    pavik.URL = FURLHTTPRIO;
    pavik.SKEY->Radicado = ds->FieldByName(QStringLiteral("RAD_DOCU"))->AsFloat();
    pavik.SKEY->Expediente = ds->FieldByName(QStringLiteral("EXP_DOCU"))->AsString();
    pavik.SKEY->Identificador = ds->FieldByName(QStringLiteral("IDE_DOCU"))->AsString();
    const TByteDynArray bytes = pavik.GetFileUploadByKey();
    // The stored name comes from outside: only its base name is used.
    const QString file = brivel::TempDocumentPath(brivel::Desktop().TempPath(),
                                                  ds->FieldByName(QStringLiteral("NOM_FILE"))->AsString());
    FHTTPRIODBStoreNativeObject->ByteArrayToFile(bytes, file);
    FUltimoDocumento = file;
    brivel::Desktop().OpenDocument(file);
  } catch (const std::exception&) {
    // A failed fetch or write leaves the screen as it was.
  }
  FHTTPRIODBStoreNativeObject.reset();
}
