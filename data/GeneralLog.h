#pragma once
// The general log writer: one GN_LOGBO row for a set-based group operation, holding the statement
// the application server ran, its type ("D" delete, "E" update), the user, the server's time and
// the table the statement names.

#include <QString>

class SClientDataSet;
class TDCOMConnection;

namespace brivel {

// Writes the row through `scratch` (provider "DtsPTemporal" on `connection`) and closes it.
// Returns the reason when the server refused the row, empty on success; never throws.
QString EscribirLogGeneral(SClientDataSet& scratch, TDCOMConnection& connection, const QString& usuario,
                           const QString& tipo, const QString& sentencia);

}  // namespace brivel
