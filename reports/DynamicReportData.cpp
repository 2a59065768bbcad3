/*
 * Supplies what dynamic reports are built from: stored designs, the company record, a starting
 * template and run-time values. The Abrir functions and MaximoForma query the server through a
 * client data set, while ConstruirPlantillaInicial only shapes a report object in memory. The
 * bracketed texts in the page header tie both halves together: QryGnEmpre fields come from the
 * record AbrirEmpresa opens, and names such as gStTitulo are answered by DynamicReportGetValue
 * once InstalarEventosReporte has hooked it to the report.
 */
#include "reports/DynamicReportData.h"

#include <memory>

#include "data/USClientDataSet.h"
#include "platform/db/TDCOMConnection.h"
#include "platform/report/ReportModel.h"
#include "reports/MontoEscrito.h"

namespace brivel::reports {

using report::Band;
using report::BandKind;
using report::HAlign;
using report::Memo;
using report::Page;
using report::Picture;
using report::StretchMode;

namespace {

// Both company queries return the same columns, so the header can read NOM_EMPR, NIT_EMPR and
// BMP_REPO by name whichever one ran.
const QString kSqlEmpresa = QStringLiteral(
    "SELECT COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR FROM GN_EMPRE WHERE COD_EMPR = "
    ":PSM_COD_EMPR");
const QString kSqlEmpresaDefecto = QStringLiteral(
    " SELECT COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR  FROM GN_EMPRE  WHERE "
    "(EMP_DEFA='S')");

constexpr double kMargin = 10.00125;
constexpr double kHeaderHeight = 94.48825;
constexpr double kLineHeight = 15.11812;

void SetFont(Memo& memo, double size, bool bold) {
  memo.font.family = QStringLiteral("Arial");
  memo.font.size = size;
  memo.font.bold = bold;
}

// Places the texts from the page's usable width, so the margins must be set before this runs.
void BuildPageHeader(report::Report& report, Page& page) {
  Band& header = *page.addBand(BandKind::PageHeader, QStringLiteral("PageHeader1"), kHeaderHeight);
  header.stretched = true;
  const double width = page.usableWidth();
  auto logo = std::make_unique<Picture>();
  logo->name = QStringLiteral("Picture1");
  logo->width = 151.1812;
  logo->height = kHeaderHeight;
  logo->dataSet = kQryGnEmpre;
  logo->dataField = QStringLiteral("BMP_REPO");
  logo->center = true;
  header.add(std::move(logo));

  // Letterhead texts between the logo and the page block at the right.
  const double textLeft = 158, textWidth = width - textLeft - 150, rightLeft = width - 140;
  // The texts run from 158 to width - 150 and the page block starts at width - 140, which leaves
  // 10 units free between them. With a width of 740 that is 158 to 590, then 600 to 740.
  const struct {
    const char* text;
    double top;
    double size;
  } lines[] = {{"[QryGnEmpre.\"NOM_EMPR\"]", 4, 10},
               {"NIT: [QryGnEmpre.\"NIT_EMPR\"]", 24, 8},
               {"[gStTitulo]", 44, 9},
               {"[gStDefinicion]", 64, 8}};
  for (const auto& line : lines) {
    Memo* memo = AddMemo(report, header, QString::fromUtf8(line.text), textLeft, line.top, textWidth, 18.9);
    SetFont(*memo, line.size, true);
    memo->hAlign = HAlign::Center;
  }
  const char* block[] = {"Página: [PAGE#]", "Fecha: [DATE]", "Hora: [TIME]"};
  // The lines land at 4, 20 and 36; a step of 16 keeps memos 15.12 high from overlapping.
  double top = 4;
  for (const char* text : block) {
    Memo* memo = AddMemo(report, header, QString::fromUtf8(text), rightLeft, top, 140, 15.12);
    SetFont(*memo, 6, true);
    memo->hAlign = HAlign::Right;
    top += 16;
  }
}

}  // namespace

// UPPER on both sides makes the program name match whatever its case. There is no ORDER BY, so
// callers cannot count on the order of the rows.
QStringList SqlReportesPrograma() {
  return {QStringLiteral("SELECT ACT_USUA, ACT_HORA, ACT_ESTA,"),
          QStringLiteral("FOR_DREP, RMT_DREP, NOM_DREP,"), QStringLiteral("RUT_DREP, REP_PLAN"),
          QStringLiteral("FROM GN_DREPO"), QStringLiteral("WHERE UPPER (FOR_DREP) = UPPER (:FORDREP)")};
}

QString SqlReportesProgramaEdicion() {
  return QStringLiteral(
      " SELECT ACT_USUA, ACT_HORA, ACT_ESTA,  FOR_DREP, RMT_DREP, NOM_DREP,  RUT_DREP, REP_PLAN  FROM "
      "GN_DREPO  "
      "WHERE UPPER (FOR_DREP) = UPPER (:FORDREP) ");
}

QString SqlMaximoReporte() {
  return QStringLiteral(
      "SELECT MAX(RMT_DREP) AS MAXIMO FROM GN_DREPO WHERE UPPER(FOR_DREP) = UPPER(:FORDREP) ");
}

void AbrirReportesPrograma(SClientDataSet& dataSet, TDCOMConnection* connection, const QString& provider,
                           const QString& programa, bool singleLine) {
  // Closed first, so a data set already in use can be pointed elsewhere. The query text goes in
  // before the parameter, because FORDREP exists only through that text.
  dataSet.Close();
  dataSet.SetRemoteServer(connection);
  dataSet.SetProviderName(provider);
  if (singleLine)
    dataSet.SetCommandText(SqlReportesProgramaEdicion());
  else
    dataSet.SetSQL(SqlReportesPrograma());
  dataSet.ParamByName(QStringLiteral("FORDREP")).SetAsString(programa);
  dataSet.Open();
}

void AbrirEmpresa(SClientDataSet& dataSet, TDCOMConnection* connection, int empresa) {
  dataSet.Close();
  dataSet.SetRemoteServer(connection);
  dataSet.SetProviderName(QStringLiteral("DtsGnEmpre"));
  // Only the query by code has a parameter to fill; the other picks the row marked EMP_DEFA = 'S'.
  if (empresa != 0) {
    dataSet.SetCommandText(kSqlEmpresa);
    dataSet.ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(empresa);
  } else {
    dataSet.SetCommandText(kSqlEmpresaDefecto);
  }
  dataSet.Open();
}

int MaximoForma(TDCOMConnection* connection, const QString& programa) {
  SClientDataSet maximo;
  maximo.SetName(QStringLiteral("CdsMaximo"));
  maximo.SetRemoteServer(connection);
  maximo.SetProviderName(QStringLiteral("DtsPTemporal"));
  maximo.SetCommandText(SqlMaximoReporte());
  maximo.ParamByName(QStringLiteral("FORDREP")).SetAsString(programa);
  maximo.Open();
  const TField* field = maximo.FieldByName(QStringLiteral("MAXIMO"));
  // MAX over no rows gives one row holding null, so the null test is what covers a program without
  // designs: 0 + 1 = 1. A highest number of 7 gives 8.
  return (maximo.IsEmpty() || field->IsNull() ? 0 : field->AsInteger()) + 1;
}

QVariant FechaServidor(TDCOMConnection* connection) {
  return connection->Invoke(QStringLiteral("BuscarFechaServidor"));
}

void ConstruirPlantillaInicial(report::Report& report) {
  report.clearDesign();
  report.name = QStringLiteral("frxRptInicial");
  Page& page = *report.addPage(QStringLiteral("Page1"));
  page.setPaperSize(1);
  page.leftMargin = page.topMargin = page.rightMargin = page.bottomMargin = kMargin;
  BuildPageHeader(report, page);

  Band& columns = *page.addBand(BandKind::ColumnHeader, QStringLiteral("Header1"), kLineHeight);
  Memo* shade = AddMemo(report, columns, QString(), 0, 0, 740.40047818, 16);
  shade->background = QColor(192, 192, 192);
  page.addBand(BandKind::MasterData, QStringLiteral("MasterData1"), kLineHeight);

  report.dataSetNames = {kQryGnEmpre, kQryDatos};
  const QString globales = QStringLiteral(" Globales"), reporte = QStringLiteral(" Reporte");
  report.variables = {
      {globales, QStringLiteral("gStCodUsua"), {}}, {globales, QStringLiteral("gStDateFormat"), {}},
      {globales, QStringLiteral("gStNomProg"), {}}, {reporte, QStringLiteral("gSmCodEmpr"), {}},
      {reporte, QStringLiteral("gStTitulo"), {}},   {reporte, QStringLiteral("gStDescripcion"), {}}};
}

void DynamicReportGetValue(const DynamicReportValues& values, const QString& name, QVariant& value) {
  auto is = [&name](const char* candidate) {
    return name.compare(QLatin1String(candidate), Qt::CaseInsensitive) == 0;
  };
  // Names match without regard to case: with tituloForma "Ventas", a request for GSTTITULO gets
  // "Reporte Dinámico Ventas".
  if (is("gStCodUsua"))
    value = values.codigoUsuario;
  else if (is("gStNomProg"))
    value = values.nombrePrograma;
  else if (is("gStTitulo"))
    value = QStringLiteral("Reporte Dinámico ") + values.tituloForma;
  else if (is("gStDefinicion"))
    value = QString(QLatin1String(""));
}

void InstalarEventosReporte(report::Report& report, const DynamicReportValues* values) {
  // The test lets this run again on the same report without registering the function twice, while
  // the handlers below are replaced each time. The entry is registered with an empty callback;
  // onUserFunction computes the answer.
  if (!report.findFunction(QStringLiteral("ValorEscrito")))
    report.registerFunction({QStringLiteral("ValorEscrito"),
                             QStringLiteral("Function ValorEscrito(pExValor:Extended):string;"),
                             QStringLiteral("Funciones Brivel"),
                             QStringLiteral("Convierte un valor numérico a Letras"),
                             {}});
  // Captures the pointer and not a copy, so values changed after installation are seen at the next
  // request.
  report.onGetValue = [values](const QString& name, QVariant& value) {
    DynamicReportGetValue(*values, name, value);
  };
  report.onUserFunction = [](const QString& name, const QVariantList& args) -> QVariant {
    if (name.compare(QLatin1String("ValorEscrito"), Qt::CaseInsensitive) != 0) return {};
    // A missing argument reads as 0 and gives the "CERO" text. MontoEnLetras throws for an amount
    // it cannot write, and the exception passes through this handler.
    return MontoEnLetras(args.value(0).toDouble());
  };
}

}  // namespace brivel::reports
