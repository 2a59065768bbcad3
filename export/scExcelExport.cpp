/*
 * Exports the chosen fields of a data set to an xlsx workbook by one of two paths, picked by
 * whether a spreadsheet program is found. With one, ExportDataSet writes typed cells under column
 * formats, in blocks of rows, and may then open the file. Without one, or when it will not start,
 * each value is written as already formatted text, to a file the user is asked for when FileName
 * is blank. Dataset and Campos must be set first, and FArchivoGenerado names the finished file or
 * stays empty.
 */
#include "export/scExcelExport.h"

#include <QDateTime>
#include <QFile>
#include <algorithm>
#include <memory>
#include <vector>

#include "controls/UGnEspera.h"
#include "export/DataSetQuiet.h"
#include "export/RawFieldAccess.h"
#include "platform/Application.h"
#include "platform/DesktopServices.h"
#include "platform/Registry.h"
#include "platform/db/TDataSet.h"
#include "platform/office/SpreadsheetProgram.h"
#include "platform/office/XlsxWorkbook.h"
#include "rtl/DateTimeFormat.h"
#include "rtl/NumberFormat.h"

namespace {

constexpr int kFilaTitulos = 0;  // row 1 of the sheet
constexpr int kBloque = 20;      // rows per block of values

bool EsMemo(TFieldType t) {
  return t == TFieldType::ftMemo;
}
bool EsBinario(TFieldType t) {
  return t == TFieldType::ftBlob;
}
bool EsFlotante(TFieldType t) {
  return t == TFieldType::ftFloat || t == TFieldType::ftCurrency;
}
bool EsEntero(TFieldType t) {
  return t == TFieldType::ftSmallint || t == TFieldType::ftInteger || t == TFieldType::ftWord;
}
bool EsTexto(TFieldType t) {
  return t == TFieldType::ftString || t == TFieldType::ftFixedChar || EsMemo(t);
}
bool EsFecha(TFieldType t) {
  return t == TFieldType::ftDate || t == TFieldType::ftTime || t == TFieldType::ftDateTime;
}
// The types that get a typed column; the others are written as text so titles and values line up.
bool TieneFormatoPropio(TFieldType t) {
  return EsTexto(t) || EsEntero(t) || EsFlotante(t) || EsFecha(t) || t == TFieldType::ftBoolean;
}

QString Ceros(int count) {
  return QString(qMax(0, count), u'0');
}

// "#,##0." + zeros; without decimals the point goes too.
QString PatronMiles(int decimals) {
  return decimals > 0 ? QStringLiteral("#,##0.") + Ceros(decimals) : QStringLiteral("#,##0");
}

// Wraps text in double quotes for a number format and doubles the quotes inside it, so a"b becomes
// "a""b".
QString Literal(const QString& text) {
  QString quoted = text;
  quoted.replace(u'"', QStringLiteral("\"\""));
  return u'"' + quoted + u'"';
}

bool TieneHora(const QVariant& value) {
  return value.isValid() && !value.isNull() && value.toDateTime().time() != QTime(0, 0);
}

}  // namespace

TscExcelExport::TscExcelExport(QObject* owner) : QObject(owner) {}
TscExcelExport::~TscExcelExport() = default;

// Tries the newest version first, so a machine with keys for 16 and 12 gives 16. With no key found
// it returns 99, which RestriccionesDeVersion treats like a recent version.
int TscExcelExport::DetectarVersionExcel() {
  static const int kVersiones[] = {16, 15, 14, 12, 11, 10, 9, 8};
  TRegistry registry(HKEY_CURRENT_USER);
  for (int v : kVersiones) {
    if (registry.KeyExists(QStringLiteral("\\Software\\Microsoft\\Office\\%1.0\\Excel").arg(v))) return v;
  }
  return 99;
}

RecRestriccionesExcel TscExcelExport::RestriccionesDeVersion(int version) {
  if (version >= 12) return {1048576, 16384, 99999};
  if (version == 9) return {65536, 256, 99999};
  return {65536, 256, 910};
}

// `column` counts from 1, and the letters are base 26 without a zero, hence the n - 1 in both
// places. For 28: 27 % 26 = 1 gives B, then n = 27 / 26 = 1 gives A, so "AB". Zero or less gives
// an empty text.
QString TscExcelExport::LetraColumna(int column) {
  QString letters;
  for (int n = column; n > 0; n = (n - 1) / 26) letters.prepend(QChar(u'A' + (n - 1) % 26));
  return letters;
}

// Translates a date picture into a workbook format code, character by character. With the standard
// separators "dd/mm/yyyy hh:nn" becomes "dd/mm/yyyy hh:mm".
QString TscExcelExport::FormatoFechaExcel(const QString& picture, const rtl::FormatSettings& settings) {
  QString source = picture;
  bool ampm = false;
  // The marker comes off the end before the loop, which would otherwise escape its A and P and
  // turn its M into a month code. It is put back as " AM/PM" after the loop.
  for (const QString& marker : {QStringLiteral("AM/PM"), QStringLiteral("AMPM")}) {
    if (source.endsWith(marker, Qt::CaseInsensitive)) {
      source.chop(marker.size());
      source = source.trimmed();
      ampm = true;
      break;
    }
  }
  // A configured separator other than the standard one is escaped so that it shows as it is: a "-"
  // in place of "/" gives "\-".
  auto separator = [](QChar c, QChar standard) {
    return c == standard ? QString(c) : QStringLiteral("\\") + c;
  };
  QString code;
  for (int i = 0; i < source.size(); ++i) {
    const QChar c = source[i];
    const QChar lower = c.toLower();
    if (c == u'\'' || c == u'"') {
      // An unclosed quote takes the rest of the picture as literal text, and setting i to the size
      // ends the loop.
      const int end = source.indexOf(c, i + 1);
      const QString text = source.mid(i + 1, end < 0 ? -1 : end - i - 1);
      code += Literal(text);
      i = end < 0 ? source.size() : end;
    } else if (lower == u'n') {
      // Minutes are "n" in the picture but "m" in a workbook, which tells them from months by the
      // hours or seconds beside them.
      code += u'm';
    } else if (lower == u'h' || lower == u's' || lower == u'y' || lower == u'm' || lower == u'd') {
      code += lower;
    } else if (lower == u'z') {
      // Milliseconds are written as zeros, so "ss.zzz" becomes "ss.000".
      code += u'0';
    } else if (c == u'/') {
      code += separator(settings.DateSeparator, u'/');
    } else if (c == u':') {
      code += separator(settings.TimeSeparator, u':');
    } else if (c.isLetter()) {
      // Any other letter is escaped so that the workbook shows it instead of reading it as a
      // format code.
      code += QStringLiteral("\\") + c;
    } else {
      code += c;
    }
  }
  if (ampm) code += QStringLiteral(" AM/PM");
  return code;
}

// Tells numeric fields that hold an identifier from amounts. Without a display format of their own
// they get the plain "0" format, so 1234567 is not shown as 1,234,567.00. The label is tested with
// and without its accent.
bool TscExcelExport::EsCodigo(const TField& field) {
  const QString name = field.FieldName().toUpper();
  if (name == QLatin1String("COD_EMPL") || name == QLatin1String("COD_RESP") ||
      name == QLatin1String("COD_FREP"))
    return true;
  const QString label = field.DisplayLabel().toUpper();
  return label.contains(QStringLiteral("IDENTIFICACIÓN")) || label.contains(QStringLiteral("IDENTIFICACION"));
}

// Gives the format code for a whole column. The currency setting wins over the field's own
// DisplayFormat, which wins over the defaults: a currency field with "$" and two decimals gets "$"
// in quotes, a blank and #,##0.00.
QString TscExcelExport::FormatoColumna(const TField& field, bool withTime,
                                       const rtl::FormatSettings& settings) {
  const TFieldType t = field.DataType();
  if (EsTexto(t) || !TieneFormatoPropio(t)) return QStringLiteral("@");
  if (EsFlotante(t) && !EsCodigo(field)) {
    if (field.Currency)
      return Literal(settings.CurrencyString) + u' ' + PatronMiles(settings.CurrencyDecimals);
    if (!field.DisplayFormat.isEmpty()) return field.DisplayFormat;
    return PatronMiles(settings.CurrencyDecimals);
  }
  // A float that gets this far is an identifier, as the branch above took the others.
  if (EsEntero(t) || EsFlotante(t))
    return field.DisplayFormat.isEmpty() ? QStringLiteral("0") : field.DisplayFormat;
  if (t == TFieldType::ftDate)
    return FormatoFechaExcel(field.DisplayFormat.isEmpty() ? settings.ShortDateFormat : field.DisplayFormat,
                             settings);
  if (t == TFieldType::ftTime)
    return FormatoFechaExcel(field.DisplayFormat.isEmpty() ? settings.ShortTimeFormat : field.DisplayFormat,
                             settings);
  if (t == TFieldType::ftDateTime) {
    QString picture = field.DisplayFormat;
    if (picture.isEmpty()) {
      picture = settings.ShortDateFormat;
      // Without a display format the time is shown only when the sample value seen by
      // EscribirTitulos had one.
      if (withTime) picture += u' ' + settings.ShortTimeFormat;
    }
    return FormatoFechaExcel(picture, settings);
  }
  return QString();  // boolean
}

// Gives the finished text of a cell for the path without a spreadsheet program. Null values,
// booleans and types not handled here give an empty text, which the caller leaves unwritten.
QString TscExcelExport::TextoCelda(const TField& field, const rtl::FormatSettings& settings) {
  if (field.IsNull()) return QString();
  const TFieldType t = field.DataType();
  if (EsTexto(t) || t == TFieldType::ftWideString) return field.AsString().trimmed();
  if (EsFlotante(t) && !EsCodigo(field)) {
    QString picture;
    if (field.Currency)
      picture = Literal(settings.CurrencyString) + u' ' + PatronMiles(settings.CurrencyDecimals);
    else if (field.DisplayFormat.isEmpty())
      picture = QStringLiteral("###0.") + Ceros(settings.CurrencyDecimals);
    else
      picture = field.DisplayFormat;
    return rtl::FormatFloat(picture, field.AsFloat(), settings);
  }
  if (EsEntero(t) || EsFlotante(t) || t == TFieldType::ftLargeint) {
    if (field.DisplayFormat.isEmpty()) return field.AsString();
    return rtl::FormatFloat(field.DisplayFormat, field.AsFloat(), settings);
  }
  if (EsFecha(t)) {
    const QDateTime value = field.AsDateTime();
    // The day 1899-12-30 stands for "no date" and midnight for "no time". A date-time of
    // 1899-12-30 08:30 therefore shows just its time, and one at midnight just its date, unless
    // the field has its own DisplayFormat.
    const bool hasDate = t != TFieldType::ftTime && value.date() != QDate(1899, 12, 30);
    const bool hasTime = t != TFieldType::ftDate && value.time() != QTime(0, 0);
    if (!hasDate && !hasTime) return QString();  // exactly zero
    QString picture = field.DisplayFormat;
    if (picture.isEmpty()) {
      if (!hasDate)
        picture = settings.ShortTimeFormat;
      else if (!hasTime)
        picture = settings.ShortDateFormat;
      else
        picture = settings.ShortDateFormat + u' ' + settings.ShortTimeFormat;
    }
    return rtl::FormatDateTime(picture, value, settings);
  }
  return QString();  // boolean and the rest are not written
}

void TscExcelExport::ValidarDatos() const {
  if (!Dataset) throw rtl::Exception(QStringLiteral("Propiedad Dataset no ha sido asignada."));
  if (Campos.isEmpty()) throw rtl::Exception(QStringLiteral("Los campos a Exportar no han sido asignados."));
  if (!Dataset->Active() || Dataset->IsEmpty())
    throw rtl::Exception(QStringLiteral("La consulta no contiene registros para exportar."));
  // Both flags are gathered before anything is thrown, so that the message can name both kinds of
  // field at once. Names not found in the data set are passed over here.
  bool memo = false, binario = false;
  for (const QString& name : Campos) {
    if (const TField* f = Dataset->FindField(name)) {
      memo = memo || EsMemo(f->DataType());
      binario = binario || EsBinario(f->DataType());
    }
  }
  const QString tail = QStringLiteral(" los cuales no pueden ser exportados a MS Excel.\rValide por favor.");
  if (memo && binario)
    throw rtl::Exception(QStringLiteral("La consulta tiene campos Memo y campos Binarios") + tail);
  if (binario) throw rtl::Exception(QStringLiteral("La consulta tiene campos Binarios") + tail);
  if (memo) throw rtl::Exception(QStringLiteral("La consulta tiene campos Memo") + tail);
}

QString TscExcelExport::NombreHoja() const {
  const QString title = WorkSheetTitle.trimmed();
  return title.isEmpty() ? QStringLiteral("BriveL - ") + Dataset->Name() : title;
}

// Characters other than letters, digits, "_" and "-" become "_", so "Cds.Emp" starts the name as
// "Cds_Emp_". The time down to the millisecond keeps successive exports apart.
QString TscExcelExport::ArchivoTemporal() const {
  QString name = Dataset->Name().isEmpty() ? QStringLiteral("Exportar") : Dataset->Name();
  for (QChar& c : name) {
    if (!c.isLetterOrNumber() && c != u'_' && c != u'-') c = u'_';
  }
  return brivel::Desktop().TempPath() + name + u'_' +
         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmsszzz")) +
         QStringLiteral(".xlsx");
}

void TscExcelExport::ExportDataSet() {
  // Cleared first, so an export that throws or is cancelled does not leave the name of an earlier
  // file.
  FArchivoGenerado.clear();
  ValidarDatos();
  TFrmEspera espera(Application().OwnerWidget());
  espera.Mostrar(QStringLiteral("Exportando a Excel, espere por favor."));
  FIntExcelVersion = DetectarVersionExcel();
  FRecExcelRestrictions = RestriccionesDeVersion(FIntExcelVersion);
  const auto program = brivel::office::FindSpreadsheetProgram();
  gBoExcelInstalled = program.has_value();
  if (!gBoExcelInstalled) {
    ExportarSinExcel();
    return;
  }
  // A blank FileName means a temporary workbook, which is opened whatever ShowExcelAfterExport
  // says; a named one is opened only when that is set.
  const bool temporal = FileName.trimmed().isEmpty();
  const QString target = temporal ? ArchivoTemporal() : FileName;
  try {
    ExportarExcel(target, temporal);
  } catch (const rtl::Exception& e) {
    throw rtl::Exception(QStringLiteral("Se produjo un error durante la exportación: ") + e.Message());
  }
  FArchivoGenerado = target;
  if (!temporal && !ShowExcelAfterExport) return;
  if (!brivel::office::OpenInSpreadsheetProgram(*program, target)) {
    // The program would not start: the user hears why, then gets the workbook of the other path
    // where they say. Nothing is opened.
    if (temporal) QFile::remove(target);
    // FileName is unchanged, so the call below writes to that name again when there is one and
    // asks the user only when it is blank.
    FArchivoGenerado.clear();
    gBoExcelInstalled = false;
    brivel::Desktop().MessageBox(brivel::office::StartFailureMessage(program->program), Application().Title(),
                                 brivel::MsgIcon::Warning);
    ExportarSinExcel();
  }
}

// A formatted number or date needs room for what it shows, or the spreadsheet shows "###": the
// format's own length for dates, and twelve digits with their separators for numbers.
static double AnchoFormateado(const TField& field, const QString& code) {
  if (EsFecha(field.DataType())) return std::max(10.0, code.size() + 2.0);
  if (EsFlotante(field.DataType()) || EsEntero(field.DataType()) ||
      field.DataType() == TFieldType::ftLargeint)
    return std::max(16.0, code.size() + 2.0);
  return 8.43;
}

// Writes the title row and fills `formats` and `asText`, one entry per name in Campos and in that
// order. EscribirDatos reads both by column index, so this must run first with the same Campos.
void TscExcelExport::EscribirTitulos(brivel::office::XlsxWorkbook& book, std::vector<int>& formats,
                                     std::vector<bool>& asText) {
  const rtl::FormatSettings& settings = rtl::ProcessFormatSettings();
  int column = 0;
  for (const QString& name : Campos) {
    const TField* field = Dataset->FieldByName(name);
    ++column;
    if (column > FRecExcelRestrictions.MaxNumCols)
      throw EMaxColumnsReached(QStringLiteral("El número máximo de columnas (%1) ha sido alcanzado.")
                                   .arg(FRecExcelRestrictions.MaxNumCols));
    book.WriteString(kFilaTitulos, column - 1, field->DisplayName());
    // The value of the row the data set stands on, before the walk starts, is the sample that
    // decides whether a date-time column shows its time.
    const QString code = FormatoColumna(*field, TieneHora(field->Value()), settings);
    const int format = book.Format(code);
    formats.push_back(format);
    asText.push_back(!TieneFormatoPropio(field->DataType()));
    const int size = field->Size();
    // Long fields take their size as the width, so a text of size 60 gets a column 60 wide.
    if (size > 30)
      book.SetColumn(column - 1, size, format);
    else if (format > 0)
      book.SetColumn(column - 1, AnchoFormateado(*field, code), format);
  }
}

// One value of the current row for the block: straight from the row store when it can, dates as
// the workbook's serial numbers.
static QVariant ValorDeBloque(const TField& field, const RawFieldAccess& raw, QString& text) {
  if (!raw.Available()) return field.Value();
  if (raw.IsNull()) return QVariant();
  const TFieldType t = raw.Type();
  // A stored date leaves here as a plain number, so flush writes it with WriteNumber and the
  // column's format makes it show as a date.
  if (EsFecha(t)) return raw.Serial();
  if (EsTexto(t) || t == TFieldType::ftWideString) {
    raw.Text(text);
    return text;
  }
  if (EsFlotante(t)) return raw.Float();
  if (t == TFieldType::ftBoolean) return raw.Int() != 0;
  // Large integers belong to text columns, so flush writes all their digits; the smaller kinds go
  // through a double, which holds them exactly.
  if (EsEntero(t) || t == TFieldType::ftLargeint) return QVariant::fromValue<qint64>(raw.Int());
  return field.Value();
}

void TscExcelExport::EscribirDatos(brivel::office::XlsxWorkbook& book, const std::vector<int>& formats,
                                   const std::vector<bool>& asText) {
  std::vector<const TField*> fields;
  std::vector<RawFieldAccess> raws;
  for (const QString& name : Campos) {
    fields.push_back(Dataset->FieldByName(name));
    raws.emplace_back(*Dataset, *fields.back());
  }
  const std::size_t width = fields.size();
  // Rows lie one after another: with 5 columns, column 3 of row 2 is at 2 * 5 + 3 = 13, counting
  // from 0.
  std::vector<QVariant> block(width * kBloque);
  int inBlock = 0;
  int firstRow = kFilaTitulos + 1;
  // Writes the rows gathered so far, moves firstRow past them and empties the block. It uses
  // inBlock and not kBloque, so a part-filled last block works too.
  auto flush = [&] {
    for (int r = 0; r < inBlock; ++r) {
      for (std::size_t c = 0; c < width; ++c) {
        QVariant& v = block[r * width + c];
        const int col = static_cast<int>(c);
        const int row = firstRow + r;
        // A null value writes no cell at all, so it does not turn into a zero or an empty text.
        if (v.isNull()) {
          // left empty
        } else if (asText[c]) {
          book.WriteString(row, col, v.toString(), formats[c]);
        } else {
          switch (v.typeId()) {
            // The date and time cases serve values read through the field, such as calculated
            // ones; stored dates arrive as numbers and take the default branch.
            case QMetaType::QDateTime:
              book.WriteDateTime(row, col, v.toDateTime(), formats[c]);
              break;
            case QMetaType::QDate:
              book.WriteDateTime(row, col, v.toDate().startOfDay(), formats[c]);
              break;
            case QMetaType::QTime:
              // Placed on the workbook's zero day, a time is just the fraction of a day: 06:00 is
              // 0.25.
              book.WriteDateTime(row, col, QDateTime(QDate(1899, 12, 30), v.toTime()), formats[c]);
              break;
            case QMetaType::QString:
              book.WriteString(row, col, v.toString().trimmed(), formats[c]);
              break;
            case QMetaType::Bool:
              book.WriteBoolean(row, col, v.toBool(), formats[c]);
              break;
            default:
              book.WriteNumber(row, col, v.toDouble(), formats[c]);
          }
        }
        v = QVariant();
      }
    }
    firstRow += inBlock;
    inBlock = 0;
    Application().ProcessMessages();
  };
  DataSetQuiet quiet(*Dataset);
  int exported = 0;
  QString text;
  for (Dataset->First(); !Dataset->Eof(); Dataset->Next()) {
    if (++exported > FRecExcelRestrictions.MaxNumRows)
      throw rtl::Exception(
          QStringLiteral("Se ha sobrepasado la cantidad de registros permitidos para la versión de Excel."));
    for (std::size_t c = 0; c < width; ++c)
      block[inBlock * width + c] = ValorDeBloque(*fields[c], raws[c], text);
    if (++inBlock == kBloque) flush();
  }
  // Writes the remainder: of 45 rows, the loop flushes two blocks of 20 and this call the last 5.
  if (inBlock > 0) flush();
}

void TscExcelExport::ExportarExcel(const QString& target, bool temporal) {
  brivel::office::XlsxWorkbook book(NombreHoja());
  std::vector<int> formats;
  std::vector<bool> asText;
  EscribirTitulos(book, formats, asText);
  EscribirDatos(book, formats, asText);
  // The target is named only here, after all titles and rows are in; an exception before this
  // point skips the commit.
  book.Commit(target);
}

// Second path, used when no spreadsheet program is found or the one found does not start. Each
// cell is a text already formatted by TextoCelda, so the workbook needs no number formats.
void TscExcelExport::ExportarSinExcel() {
  QString target = FileName.trimmed();
  if (target.isEmpty()) {
    brivel::FileDialogRequest request;
    request.title = QStringLiteral("Guardar Como");
    request.filter = QStringLiteral("Libro de Excel (*.xlsx)|*.xlsx");
    request.defaultExt = QStringLiteral("xlsx");
    const auto chosen = brivel::Desktop().SaveFileName(request);
    // A cancelled dialog ends the export without a message and leaves FArchivoGenerado empty.
    if (!chosen) return;
    target = *chosen;
  }
  const rtl::FormatSettings& settings = rtl::ProcessFormatSettings();
  std::vector<const TField*> fields;
  for (const QString& name : Campos) fields.push_back(Dataset->FieldByName(name));
  {
    // The inner block ends the workbook and the quiet guard before the closing message is shown.
    brivel::office::XlsxWorkbook book(Dataset->Name());
    const int text = book.Format(QStringLiteral("@"));
    for (std::size_t c = 0; c < fields.size(); ++c) {
      book.SetColumn(static_cast<int>(c), 20, text);
      book.WriteString(kFilaTitulos, static_cast<int>(c), fields[c]->DisplayLabel(), text);
    }
    DataSetQuiet quiet(*Dataset);
    int row = kFilaTitulos;
    for (Dataset->First(); !Dataset->Eof(); Dataset->Next()) {
      ++row;
      for (std::size_t c = 0; c < fields.size(); ++c) {
        const QString value = TextoCelda(*fields[c], settings);
        // An empty value writes no cell, but `row` and `c` move on all the same, so the later
        // values stay under their titles.
        if (!value.isEmpty()) book.WriteString(row, static_cast<int>(c), value, text);
      }
      if (row % kBloque == 0) Application().ProcessMessages();
    }
    book.Commit(target);
  }
  // Set after the commit, so the name is published only for a workbook that was completed.
  FArchivoGenerado = target;
  brivel::Desktop().MessageBox(
      QStringLiteral("Se ha generado el archivo Excel correctamente.\rValide por favor."),
      Application().Title(), brivel::MsgIcon::Information);
}
