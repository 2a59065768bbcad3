#pragma once
// What the word-processor merge windows share: the stored-definition table GN_CWORD and its
// queries and column sizes, the text of the merge data file, and the default names and folder of
// a new definition.

#include <QByteArray>
#include <QString>
#include <QStringList>

class SClientDataSet;
class TDCOMConnection;

namespace brivel::reports {

// The definitions of one program (parameter FORCWOR), compared exactly, case included.
inline const QString kSqlCombinaciones = QStringLiteral("SELECT * FROM GN_CWORD WHERE FOR_CWOR = :FORCWOR");
// MAXIMO = highest RMT_CWOR of a program (parameter FORCWOR).
inline const QString kSqlMaximoCombinacion =
    QStringLiteral(" SELECT MAX(RMT_CWOR) AS MAXIMO  FROM GN_CWORD  WHERE FOR_CWOR = :FORCWOR ");

// Column sizes of GN_CWORD.
inline constexpr int kLargoNombre = 50;   // NOM_CWOR
inline constexpr int kLargoRuta = 150;    // RUT_PLAN, RUT_DATA
inline constexpr int kLargoCampos = 255;  // CAM_GENE

// Points `dataSet` at `connection` (provider "DtsPCWord") with the definitions of `programa` and
// opens it.
void AbrirCombinaciones(SClientDataSet& dataSet, TDCOMConnection* connection, const QString& programa);

// Throws rtl::Exception naming the value when the name, either path or the field list is longer
// than its GN_CWORD column.
void ValidarLargos(const QString& nombre, const QString& rutaPlantilla, const QString& rutaDatos,
                   const QString& campos);

// One line of the merge data file: every value followed by a TAB, then CR LF. A TAB, CR or LF
// inside a value becomes a blank, so that no value can shift the merge's columns or rows.
QString LineaArchivoPlano(const QStringList& valores);

// `text` in the Windows-1252 code page, no byte-order mark; characters it lacks become "?".
QByteArray TextoAnsi(const QString& text);

// The default folder of new definitions: the desktop folder + "Brivel Combinacion Word/". Creates
// it when missing; empty when it cannot be created.
QString DirectorioCombinaciones();

// Names proposed for definition `numero` of the form `forma`.
QString NombrePropuesto(int numero);
QString ArchivoDatosPropuesto(int numero, const QString& forma);
QString ArchivoPlantillaPropuesto(int numero, const QString& forma);

}  // namespace brivel::reports
