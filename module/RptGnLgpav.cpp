/*
 * Lays out the interface log report in code and previews or prints it. The constructor builds the
 * page once and binds the two data sets and the variable callback; each preview or print then
 * renders that same layout again from the current data. PrinterSetupDialog is shared between the
 * page set-up command and the prints, and a guard restores the log's position after each run.
 */
#include "module/RptGnLgpav.h"

#include <QObject>
#include <memory>

#include "platform/Application.h"
#include "platform/BusyCursor.h"
#include "platform/DesktopServices.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/ReportPrinting.h"
#include "platform/report/ReportRenderer.h"

using namespace brivel::report;

namespace {

const QString kLog = QStringLiteral("frxDBDGnLgpav");
const QString kEmpresa = QStringLiteral("QryGnEmpre");
constexpr double kLine = 17;
// Letter is 215.9 mm wide; less two 10 mm margins that leaves 195.9 mm, and 195.9 / 25.4 * 96
// gives 740.4 units.
constexpr double kWidth = 740.4;  // letter paper between 10 mm margins

class Designer final {
 public:
  explicit Designer(Report& report) : report_(report) {}

  // Returns the memo so that callers can adjust what the defaults do not cover, such as the font
  // size, the wrapping or the frame.
  Memo* Text(Band& band, const QString& text, double left, double top, double width, bool bold = false,
             HAlign align = HAlign::Left) {
    Memo* memo = AddMemo(report_, band, text, left, top, width, kLine);
    memo->font.size = 8;
    memo->font.bold = bold;
    memo->hAlign = align;
    memo->vAlign = VAlign::Center;
    return memo;
  }

  // Starts as an empty text memo, so it shares the font and height of the labels, and is then
  // bound to a column of the log.
  Memo* Field(Band& band, const QString& field, double left, double top, double width) {
    Memo* memo = Text(band, QString(), left, top, width);
    memo->dataSet = kLog;
    memo->dataField = field;
    return memo;
  }

  // A label with its field right after it.
  void Pair(Band& band, const QString& label, const QString& field, double left, double top,
            double labelWidth, double fieldWidth) {
    // Without wrapping, a label wider than its box stays on its single line instead of breaking
    // into a second one that the row height cannot hold.
    Text(band, label, left, top, labelWidth, true)->wordWrap = false;
    Field(band, field, left + labelWidth, top, fieldWidth);
  }

 private:
  Report& report_;
};

void PageHeader(Report& report, Page& page) {
  Designer d(report);
  Band& band = *page.addBand(BandKind::PageHeader, QStringLiteral("PageHeader1"), 136);
  auto logo = std::make_unique<Picture>();
  logo->name = QStringLiteral("Picture1");
  logo->width = 151.18;
  logo->height = 56;
  // Centres the logo: (740.4 - 151.18) / 2 places its left edge at 294.61. It ends at 56, just
  // above the first title line at 60.
  logo->left = (kWidth - logo->width) / 2;
  logo->dataSet = kEmpresa;
  logo->dataField = QStringLiteral("BMP_REPO");
  band.add(std::move(logo));
  d.Text(band, QStringLiteral("[QryGnEmpre.\"NOM_EMPR\"]"), 150, 60, kWidth - 300, true, HAlign::Center)
      ->font.size = 10;
  d.Text(band, QStringLiteral("NIT: [QryGnEmpre.\"NIT_EMPR\"]"), 150, 78, kWidth - 300, true, HAlign::Center);
  d.Text(band, QStringLiteral("Generales - Gestión Documental"), 150, 96, kWidth - 300, true, HAlign::Center);
  d.Text(band, QStringLiteral("Log Servicio de Interface Miravel/Pavik"), 150, 114, kWidth - 300, true,
         HAlign::Center);
  const QString block[] = {QStringLiteral("Página: [PAGE#]"), QStringLiteral("Fecha: [DATE]"),
                           QStringLiteral("Hora: [TIME]")};
  // The lines fall at 60, 77 and 94 and start at 600.4. The centred titles end at 590.4, so
  // widening either block by more than 10 units makes them overlap.
  for (int i = 0; i < 3; ++i) d.Text(band, block[i], kWidth - 140, 60 + i * kLine, 140, false, HAlign::Right);
}

void PageFooter(Report& report, Page& page) {
  Designer d(report);
  Band& band = *page.addBand(BandKind::PageFooter, QStringLiteral("PageFooter1"), 2 * kLine + 4);
  Memo* rule = d.Text(band, QString(), 0, 0, kWidth);
  // The memo is flattened to 2 units and only its top frame is drawn, which turns it into a
  // horizontal rule.
  rule->height = 2;
  rule->frame = FrameTop;
  d.Text(band, QStringLiteral("BriveL: [gStNomProg]"), 0, 4, 250);
  d.Text(band, QStringLiteral("Usuario: [gStCodUsua]"), 0, 4 + kLine, 250);
  d.Text(band, QStringLiteral("Brivel by Miravel"), kWidth - 250, 4, 250, false, HAlign::Right);
  d.Text(band, QStringLiteral("Corvatek"), kWidth - 250, 4 + kLine, 250, false, HAlign::Right);
}

void MasterData(Report& report, Page& page) {
  Designer d(report);
  // Eight rows of 17 plus 8 give 144 units. The last row starts at 4 + 7 * 17 = 123 and ends at
  // 140, so another row needs a higher band.
  Band& band = *page.addBand(BandKind::MasterData, QStringLiteral("MasterData1"), 8 * kLine + 8);
  band.dataSet = kLog;
  // Lets the band grow with the return message, whose memo stretches; the other memos keep their
  // height.
  band.stretched = true;
  Memo* rule = d.Text(band, QString(), 0, 0, kWidth);
  rule->height = 2;
  rule->frame = FrameTop;
  const double top = 4, col2 = 250, col3 = 500, label = 107, field = 128;
  d.Pair(band, QStringLiteral("Secuencial Transacción :"), QStringLiteral("RMT_LOGE"), 0, top, 160, 90);
  d.Pair(band, QStringLiteral("Identificador :"), QStringLiteral("ADJ_GUID"), col2, top, 90,
         kWidth - col2 - 90);
  d.Pair(band, QStringLiteral("Usuario :"), QStringLiteral("COD_USUA"), 0, top + kLine, 160, 90);
  d.Field(band, QStringLiteral("NOM_FILE"), col2 + 90, top + kLine, kWidth - col2 - 90);
  d.Text(band, QStringLiteral("Información Pavik :"), 0, top + 2 * kLine, 200, true)->wordWrap = false;
  const struct {
    const char* label;
    const char* field;
  } pavik[] = {{"Radicado :", "RAD_DOCU"},    {"Expediente :", "EXP_DOCU"}, {"Identificador :", "IDE_DOCU"},
               {"Dependencia :", "DEP_PAVI"}, {"Serie :", "SER_PAVI"},      {"SubSerie :", "SUB_PAVI"},
               {"Tipo :", "TIP_DOCU"},        {"Continente :", "CON_PAVI"}, {"Pais :", "PAI_PAVI"},
               {"División :", "DTO_PAVI"},    {"División :", "MPI_PAVI"}};
  const double columns[] = {0, col2, col3};
  // Fills three columns row by row, starting at the fourth row of the block. Entry 7,
  // "Continente", goes to column 7 % 3 = 1 and row 3 + 7 / 3 = 5, that is left 262 and top 89. The
  // eleven entries end on row 6; a thirteenth would land on the row of the return message.
  for (int i = 0; i < int(std::size(pavik)); ++i)
    d.Pair(band, QString::fromUtf8(pavik[i].label), QLatin1String(pavik[i].field), columns[i % 3] + 12,
           top + (3 + i / 3) * kLine, label - 12, field);
  // The return message comes last, so that a long one only lengthens the block.
  const double last = top + 7 * kLine;
  d.Pair(band, QStringLiteral("Retorno Transacción :"), QStringLiteral("COD_RETO"), 0, last, 160, 40);
  Memo* message = d.Field(band, QStringLiteral("MEN_RETO"), 200, last, kWidth - 200);
  message->stretch = StretchMode::Stretch;
}

}  // namespace

// The report is given the addresses of the adapters and a callback that captures this, so the
// object has to stay where it was built while the report is in use.
TRptGnLgpav::TRptGnLgpav(TDataSet* pLog, TDataSet* pEmpresa, Valores pValores)
    : FLog(pLog), FrxDBDGnLgpav(pLog), FrxDBDGnEmpre(pEmpresa), FValores(std::move(pValores)) {
  Disenar();
  FReport.addDataSet(kLog, &FrxDBDGnLgpav);
  FReport.addDataSet(kEmpresa, &FrxDBDGnEmpre);
  FReport.onGetValue = [this](const QString& name, QVariant& value) { frxRptGnLgpavGetValue(name, value); };
}

void TRptGnLgpav::Disenar() {
  FReport.name = QStringLiteral("frxRptGnLgpav");
  Page& page = *FReport.addPage(QStringLiteral("Page1"));
  // Size 1 is Letter. kWidth is worked out for this paper and these margins, so changing either
  // means recomputing it.
  page.setPaperSize(1);
  page.leftMargin = page.topMargin = page.rightMargin = page.bottomMargin = 10;
  PageHeader(FReport, page);
  MasterData(FReport, page);
  PageFooter(FReport, page);
  const QString globales = QStringLiteral(" Globales");
  // Declared with empty values; frxRptGnLgpavGetValue answers them while the report is being
  // prepared.
  FReport.variables = {{globales, QStringLiteral("gStCodUsua"), {}},
                       {globales, QStringLiteral("gStDateFormat"), {}},
                       {globales, QStringLiteral("gStNomProg"), {}},
                       {QStringLiteral(" Reporte"), QStringLiteral("gSmCodEmpr"), {}}};
}

// The first name contained in VarName decides, and a variable that matches none leaves Value as it
// came. A callback that was not set yields 0 for the company and an empty text for the others.
void TRptGnLgpav::frxRptGnLgpavGetValue(const QString& VarName, QVariant& Value) const {
  auto has = [&VarName](const char* name) { return VarName.contains(QLatin1String(name)); };
  if (has("gSmCodEmpr"))
    Value = FValores.empresa ? FValores.empresa() : 0;
  else if (has("gStNomProg"))
    Value = QStringLiteral("KGnLgpav");
  else if (has("gStCodUsua"))
    Value = FValores.usuario ? FValores.usuario() : QString();
  else if (has("gStDateFormat"))
    Value = FValores.formatoFecha ? FValores.formatoFecha() : QString();
}

void TRptGnLgpav::ShowReport(QWidget* parent) {
  // Declared before the preview, so it is destroyed after it and the log's position returns only
  // once the window is gone.
  brivel::reports::DataSetPositionGuard keep(FLog);
  std::unique_ptr<ReportPreview> preview;
  {
    // The inner block ends the busy cursor before the modal window opens; otherwise it would last
    // as long as the preview.
    brivel::BusyCursor busy;
    preview =
        std::make_unique<ReportPreview>(ReportRenderer::prepare(FReport), Application().Title(), parent);
  }
  brivel::Desktop().ShowModal(*preview);
}

void TRptGnLgpav::Print(QWidget* parent) {
  brivel::reports::DataSetPositionGuard keep(FLog);
  brivel::BusyCursor busy;
  printReport(ReportRenderer::prepare(FReport), false, parent, FReport.name, &PrinterSetupDialog);
}

void TRptGnLgpav::PrepararPagina(QWidget* parent) {
  PrinterSetupDialog.Execute(parent);
}

void TRptGnLgpav::spbPreviewClick(const QObject* Sender, QWidget* parent) {
  // A null sender gives an empty name, which matches no command.
  const QString name = Sender ? Sender->objectName() : QString();
  if (name == QLatin1String("spbPreview") || name == QLatin1String("Imprimir3"))
    ShowReport(parent);
  else if (name == QLatin1String("spbReporte") || name == QLatin1String("Imprimir1"))
    Print(parent);
}
