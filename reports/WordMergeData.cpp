/*
 * Gathers what a merge definition and its text file have to obey: the query that lists
 * definitions, the limits on their texts, the layout and encoding of data lines, and the names
 * proposed for new files. LineaArchivoPlano builds text and TextoAnsi turns text into single
 * bytes. The functions keep no state between calls.
 */
#include "reports/WordMergeData.h"

#include <QDir>
#include <QStandardPaths>

#include "data/USClientDataSet.h"
#include "platform/db/TDCOMConnection.h"
#include "rtl/Exceptions.h"

namespace brivel::reports {

namespace {

// Windows-1252 at 0x80..0x9F; 0 marks the five unassigned bytes.
constexpr char16_t kAnsi80[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// ASCII and 0xA0..0xFF have the same numbers in Unicode and Windows-1252 and pass straight
// through; the rest is searched in the table. U+20AC is found at index 0 and becomes 0x80, while
// U+0081 matches no entry and becomes "?".
char AnsiByte(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i)
    if (kAnsi80[i] != 0 && kAnsi80[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

// Two is a minimum width: 7 gives "07" and 123 stays "123".
QString DosDigitos(int numero) {
  return QStringLiteral("%1").arg(numero, 2, 10, QLatin1Char('0'));
}

// The limit itself is allowed: with 50, a text of 50 passes and one of 51 throws. The size counts
// UTF-16 units.
void ValidarLargo(const QString& valor, int largo, const QString& que) {
  if (valor.size() > largo)
    throw rtl::Exception(
        QStringLiteral("%1 Supera los %2 Caracteres Permitidos: %3").arg(que).arg(largo).arg(valor));
}

}  // namespace

void AbrirCombinaciones(SClientDataSet& dataSet, TDCOMConnection* connection, const QString& programa) {
  // Closing first lets the same data set be loaded again. The command text is set before
  // ParamByName because FORCWOR is a parameter of that text.
  dataSet.Close();
  dataSet.SetRemoteServer(connection);
  dataSet.SetProviderName(QStringLiteral("DtsPCWord"));
  dataSet.SetCommandText(kSqlCombinaciones);
  dataSet.ParamByName(QStringLiteral("FORCWOR")).SetAsString(programa);
  dataSet.Open();
}

void ValidarLargos(const QString& nombre, const QString& rutaPlantilla, const QString& rutaDatos,
                   const QString& campos) {
  ValidarLargo(nombre, kLargoNombre, QStringLiteral("El Nombre de la Combinación"));
  ValidarLargo(rutaPlantilla, kLargoRuta, QStringLiteral("La Ruta de la Plantilla de Word"));
  ValidarLargo(rutaDatos, kLargoRuta, QStringLiteral("La Ruta del Archivo de Datos"));
  ValidarLargo(campos, kLargoCampos, QStringLiteral("La Lista de Campos Seleccionados"));
}

QString LineaArchivoPlano(const QStringList& valores) {
  QString line;
  // Each value is a copy, so the caller's list keeps its tabs and line breaks.
  for (QString valor : valores) {
    for (QChar& c : valor)
      if (c == u'\t' || c == u'\r' || c == u'\n') c = u' ';
    line += valor;
    // The last value gets a TAB too: "A" and "B" give A, TAB, B, TAB, CR LF, and an empty list
    // gives CR LF alone.
    line += u'\t';
  }
  line += QStringLiteral("\r\n");
  return line;
}

QByteArray TextoAnsi(const QString& text) {
  QByteArray bytes;
  bytes.reserve(text.size());
  // toUcs4 joins surrogate pairs, so an emoji becomes one "?" instead of two.
  for (char32_t c : text.toUcs4()) bytes.append(AnsiByte(c));
  return bytes;
}

QString DirectorioCombinaciones() {
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  if (desktop.isEmpty()) return {};
  const QString folder = QDir(desktop).filePath(QStringLiteral("Brivel Combinacion Word"));
  // mkpath also succeeds when the folder already exists.
  if (!QDir().mkpath(folder)) return {};
  return folder + u'/';
}

QString NombrePropuesto(int numero) {
  return QStringLiteral("Combinación Word ") + QString::number(numero);
}

QString ArchivoDatosPropuesto(int numero, const QString& forma) {
  return QStringLiteral("CW_Data") + DosDigitos(numero) + u'_' + forma + QStringLiteral(".txt");
}

QString ArchivoPlantillaPropuesto(int numero, const QString& forma) {
  return QStringLiteral("CW_Plan") + DosDigitos(numero) + u'_' + forma + QStringLiteral(".docx");
}

}  // namespace brivel::reports
