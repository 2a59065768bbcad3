#include "export/ExportCommands.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <memory>

#include "controls/DGnArbol.h"
#include "data/USClientDataSet.h"
#include "export/DataSetQuiet.h"
#include "export/TextLine.h"
#include "export/UGnExcex.h"
#include "platform/Application.h"
#include "platform/BusyCursor.h"
#include "platform/DesktopServices.h"
#include "platform/db/TCustomRemoteServer.h"
#include "platform/office/SaveFileCopy.h"
#include "rtl/Exceptions.h"
#include "rtl/SaveFile.h"

namespace brivel::exporting {

namespace {

// FGenerarCorreo(application window, connection, program, user, login password, command text).
using TFGenerarCorreo = void (*)(HWND, TCustomRemoteServer*, const char16_t*, const char16_t*,
                                 const char16_t*, const char16_t*);

// The pointer leads into the string's own buffer, so it is good only while `text` lives and stays
// unchanged.
const char16_t* Utf16(const QString& text) {
  return reinterpret_cast<const char16_t*>(text.utf16());
}

void ExigirRegistros(const TDataSet* dataSet) {
  if (!dataSet || !dataSet->Active() || dataSet->IsEmpty())
    throw rtl::Exception(QStringLiteral("No ha seleccionado registros para Exportar."));
}

// The text and XML exports write what the open query holds, an empty result included.
void ExigirConsultaAbierta(const TDataSet* dataSet) {
  if (!dataSet || !dataSet->Active())
    throw rtl::Exception(QStringLiteral("No ha seleccionado registros para Exportar."));
}

// Case is ignored, so "act_usua" counts as an audit field too.
bool EsCampoAuditoria(const QString& name) {
  for (const char* audit : {"ACT_USUA", "ACT_HORA", "ACT_ESTA"}) {
    if (name.compare(QLatin1String(audit), Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// The default cursor comes back after the mail library, whatever it left.
struct ResetCursorAtEnd {
  ~ResetCursorAtEnd() { brivel::ResetCursor(); }
};

}  // namespace

QByteArray ToWindows1252(const QString& text) {
  QByteArray out;
  AppendWindows1252(text, out);
  return out;
}

ExportCommands::ExportCommands(ExportScreen screen) : screen_(std::move(screen)) {}

// The mail library stays loaded until the process ends, as the screens expect.
ExportCommands::~ExportCommands() = default;

TClientDataSet* ExportCommands::ScreenDataSet() const {
  return screen_.dataSet ? screen_.dataSet() : nullptr;
}

// The callers take an empty optional as a cancelled dialog and stop without a message.
std::optional<QString> ExportCommands::PedirArchivo(const QString& ext, const QString& filter) const {
  FileDialogRequest request;
  request.title = QStringLiteral("BriveL - Exportar ");
  request.defaultExt = ext;
  request.filter = filter;
  return Desktop().SaveFileName(request);
}

QString ExportCommands::TextoConsultaExportacion(const QString& exportSql, const QString& screenSql) {
  // The search ignores case, and everything after the match comes along, an ORDER BY included.
  // "SELECT A FROM X" with "select * from T where C = 1" gives "SELECT A FROM X where C = 1".
  const int where = screenSql.indexOf(QStringLiteral("WHERE"), 0, Qt::CaseInsensitive);
  if (where < 0) return exportSql.trimmed();
  return (exportSql + u' ' + screenSql.mid(where)).trimmed();
}

void ExportCommands::SpBExcelClick() {
  TClientDataSet* dataSet = ScreenDataSet();
  ExigirRegistros(dataSet);
  // A text of blanks counts as no export query, and the window then works on the screen's own data
  // set.
  if (screen_.exportSql && !screen_.exportSql().trimmed().isEmpty()) {
    ExportarConsulta(*dataSet);
    return;
  }
  TFrmExcelex window(screen_.form);
  window.PStGn_CamposExp(dataSet, screen_.userType());
}

void ExportCommands::PrepararConsulta(TClientDataSet& screen) {
  SClientDataSet& query = *screen_.exportQuery;
  // The same query object serves one export after another. It is closed and its handler dropped
  // first, so that no handler from an earlier run fires during the first Open.
  query.Close();
  query.setObjectName(screen_.programName());
  query.OnCalcFields = nullptr;
  query.SetCommandText(TextoConsultaExportacion(screen_.exportSql(), screen.CommandText()));
  // Parameters are paired by position, not by name, up to the end of the shorter list. This relies
  // on the WHERE tail being copied unchanged: a parameter ahead of it in just one of the two texts
  // would shift the pairs.
  for (int i = 0; i < query.Params().Count() && i < screen.Params().Count(); ++i) {
    const QVariant value = screen.Params()[i].Value();
    query.Params()[i].SetDataType(screen.Params()[i].DataType());
    // A pure date is passed as a date-time at the start of its day; other values go over as they
    // are.
    query.Params()[i].SetValue(value.typeId() == QMetaType::QDate ? QVariant(value.toDate().startOfDay())
                                                                  : value);
  }
  query.Open();
  if (query.IsEmpty()) throw rtl::Exception(QStringLiteral("No se han encontrado registros para exportar."));
  // The whole field list is scanned before anything is thrown, so that the message can name both
  // kinds when both occur.
  bool memo = false, binario = false;
  for (const auto& field : query.Fields()) {
    memo = memo || field->DataType() == TFieldType::ftMemo;
    binario = binario || field->DataType() == TFieldType::ftBlob;
  }
  const QString tail = QStringLiteral(" los cuales no pueden ser exportados a MS Excel.\rValide por favor.");
  if (memo && binario)
    throw rtl::Exception(QStringLiteral("La consulta tiene campos Memo y campos Binarios") + tail);
  if (binario) throw rtl::Exception(QStringLiteral("La consulta tiene campos Binarios") + tail);
  if (memo) throw rtl::Exception(QStringLiteral("La consulta tiene campos Memo") + tail);
  // The first Open served to check rows and types. The calculated fields are added while the query
  // is closed and come to life with the second Open.
  query.Close();
  int levels = 0;
  // Each level whose code column came back gets a calculated name field: COD_NIV1 brings
  // DtfNmbNiv1. The FindField tests keep a repeated export from adding the same field twice.
  for (int n = 1; n <= TDtmGnArbol::kNiveles; ++n) {
    bool present = false;
    for (const TFieldDef& def : query.FieldDefs())
      present = present || def.Name.toUpper() == QStringLiteral("COD_NIV%1").arg(n);
    if (!present) continue;
    ++levels;
    const QString name = QStringLiteral("DtfNmbNiv%1").arg(n);
    if (!query.FindField(name)) {
      TField& f = query.AddField(name, TFieldType::ftString, 90, TFieldKind::fkCalculated);
      f.SetDisplayLabel(QStringLiteral("Nombre Nivel %1").arg(n));
      f.DisplayWidth = 90;
    }
    if (n == TDtmGnArbol::kNiveles && !query.FindField(QStringLiteral("DtfCodNiveles"))) {
      TField& f =
          query.AddField(QStringLiteral("DtfCodNiveles"), TFieldType::ftString, 20, TFieldKind::fkCalculated);
      f.SetDisplayLabel(QStringLiteral("Códigos de Nivel"));
      f.DisplayWidth = 20;
    }
  }
  // The handler goes on only when every level's column was found; otherwise OnCalcFields stays
  // null. It captures `this`, so the query must not compute rows with it once this object is gone.
  if (levels == TDtmGnArbol::kNiveles) query.OnCalcFields = [this](TDataSet& d) { ExpExcelOnCalcFields(d); };
  query.Open();
  for (const auto& field : query.Fields()) {
    // Calculated fields have no counterpart to copy from and keep the labels given above.
    if (field->FieldKind() != TFieldKind::fkData) continue;
    // Fields are matched by name, and the check runs one way: the screen may have columns the
    // export lacks, but a data column of the export that the screen lacks stops it.
    const TField* source = screen.FindField(field->FieldName());
    if (!source)
      throw rtl::Exception(QStringLiteral(
          "La estructura de Dataset de exportación no es igual al Dataset principal. Valide por favor."));
    field->SetDisplayLabel(source->DisplayLabel());
    field->Visible = source->Visible;
    if (field->DataType() == TFieldType::ftFloat || field->DataType() == TFieldType::ftCurrency) {
      // An empty format on the screen leaves the export field's own format alone, while the
      // Currency flag is copied either way.
      if (!source->DisplayFormat.isEmpty()) field->DisplayFormat = source->DisplayFormat;
      field->Currency = source->Currency;
    }
  }
}

void ExportCommands::ExportarConsulta(TClientDataSet& screen) {
  SClientDataSet& query = *screen_.exportQuery;
  // Declared outside the try block, so the query is closed after a finished export, a cancelled
  // window and an exception alike.
  struct CloseAtEnd {
    SClientDataSet& query;
    ~CloseAtEnd() { query.Close(); }
  } closeAtEnd{query};
  try {
    {
      // The inner block ends the busy cursor before the modal window opens and the user has to
      // work in it.
      BusyCursor busy;
      PrepararConsulta(screen);
    }
    TFrmExcelex window(screen_.form);
    window.PStGn_CamposExp(&query, screen_.userType());
  } catch (const rtl::Exception& e) {
    // The prefix is added to rtl::Exception and what derives from it; other exception types pass
    // unchanged.
    throw rtl::Exception(QStringLiteral("Error al Exportar a Excel: ") + e.Message());
  }
}

void ExportCommands::ExpExcelOnCalcFields(TDataSet& dataSet) {
  TDtmGnArbol* arbol = screen_.arbol ? screen_.arbol() : nullptr;
  if (!arbol)
    throw rtl::Exception(
        QStringLiteral("El DataModule del Árbol de Nómina no ha sido asignado. Valide por favor."));
  // The RMT_NIVE field is dereferenced at once, so the export query has to bring it whenever this
  // handler is attached. A company code that is not a number arrives as 0.
  arbol->LlenarNombresNiveles(screen_.connection, dataSet,
                              dataSet.FieldByName(QStringLiteral("RMT_NIVE"))->AsInteger(),
                              screen_.companyCode().toInt());
}

void ExportCommands::spAccessExportClick() {
  TClientDataSet* dataSet = ScreenDataSet();
  ExigirRegistros(dataSet);
  TFrmExcelex window(screen_.form);
  window.AccessExport(dataSet, screen_.userType());
}

// The pointers are borrowed from the data set, so the list is good only while those fields exist.
std::vector<const TField*> ExportCommands::CamposTexto(const TDataSet& dataSet, bool auditor) {
  std::vector<const TField*> fields;
  for (const auto& field : dataSet.Fields()) {
    if (field->FieldKind() != TFieldKind::fkData) continue;
    if (!auditor && EsCampoAuditoria(field->FieldName())) continue;
    fields.push_back(field.get());
  }
  return fields;
}

void ExportCommands::EscribirTexto(TDataSet& dataSet, bool auditor, const QString& fileName) {
  const std::vector<const TField*> fields = CamposTexto(dataSet, auditor);
  // The file is opened before the data set is touched, so a path that cannot be written fails
  // without moving the cursor. QSaveFile replaces the target only on commit, which keeps an
  // existing file whole if a later row throws.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly))
    throw rtl::EInOutError(brivel::office::WriteFailureMessage(fileName, file.errorString()));
  DataSetQuiet quiet(dataSet);
  TextLine line(dataSet, fields);
  QByteArray buffer;
  auto flush = [&] {
    if (file.write(buffer) != buffer.size()) {
      // The reason is read before cancelWriting, which could change the error the file reports.
      const QString reason = file.errorString();
      file.cancelWriting();
      throw rtl::EInOutError(brivel::office::WriteFailureMessage(fileName, reason));
    }
    buffer.clear();
  };
  for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
    line.Append(buffer);
    buffer += "\r\n";
    // Rows gather in memory and go out once they pass 1 MiB (1 << 20 = 1048576 bytes). The test
    // follows a whole row, so a block can exceed that by part of a row.
    if (buffer.size() > (1 << 20)) flush();
  }
  // Writes the rows left since the last block; an empty buffer passes, since 0 bytes written
  // equals its size.
  flush();
  if (!rtl::CommitWhole(file))
    throw rtl::EInOutError(brivel::office::WriteFailureMessage(fileName, file.errorString()));
}

void ExportCommands::Texto1Click() {
  TClientDataSet* dataSet = ScreenDataSet();
  ExigirConsultaAbierta(dataSet);
  // The classic filter reads "description|pattern".
  const auto fileName = PedirArchivo(QStringLiteral("txt"), QStringLiteral("Texto|*.txt"));
  if (!fileName) return;
  BusyCursor busy;
  EscribirTexto(*dataSet, screen_.auditor && screen_.auditor(), *fileName);
}

void ExportCommands::MnuIExportXMLClick() {
  TClientDataSet* dataSet = ScreenDataSet();
  ExigirConsultaAbierta(dataSet);
  const auto fileName = PedirArchivo(QStringLiteral("xml"), QStringLiteral("Archivos XML|*.xml"));
  if (!fileName) return;
  BusyCursor busy;
  dataSet->SaveToFile(*fileName);
}

void ExportCommands::SpdBttnCorreoClick() {
  ResetCursorAtEnd reset;
  if (!quenlar_) quenlar_ = LoadLibrary(QStringLiteral("Quenlar.dll"));
  if (!quenlar_)
    throw rtl::Exception(QStringLiteral("No se ha sido posible cargar la librería de Correos: Quenlar.dll."));
  auto entry = reinterpret_cast<TFGenerarCorreo>(GetProcAddress(quenlar_, "FGenerarCorreo"));
  if (!entry) return;
  TClientDataSet* dataSet = ScreenDataSet();
  const QString program = screen_.programName(), user = screen_.userCode(), password = screen_.password(),
                command = dataSet ? dataSet->CommandText() : QString();
  // The library mails the rows the screen shows, found where the outside libraries look for them.
  if (qApp) qApp->setProperty("BrivelDatos", QVariant::fromValue<QObject*>(dataSet));
  entry(Application().OwnerWindow(), screen_.connection, Utf16(program), Utf16(user), Utf16(password),
        Utf16(command));
}

}  // namespace brivel::exporting
