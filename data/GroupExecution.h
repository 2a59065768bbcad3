#pragma once
// One group statement on the application server. EjecutarSQL takes [statement, P_ACT_HORA, rows]:
// the third element is the number of rows the screen shows for the statement's condition, and
// the server keeps the statement only when it touched exactly that many (inside its transaction).
// The reply's second argument is the number it touched, checked here as well.

#include <QString>
#include <QVariant>

class TDataSet;
class TDCOMConnection;

namespace brivel {

struct ResultadoDeGrupo {
  bool aceptada = false;
  QString motivo;   // the server's reason when refused
  int tocadas = 0;  // rows the statement touched, as the server counted them
};

// The rows `dataSet` shows: all of them once open (waiting for those still arriving), none when
// closed.
int FilasMostradas(TDataSet* dataSet);

// Sends the statement; never throws for a refusal, which comes back in the result.
ResultadoDeGrupo EjecutarEnGrupo(TDCOMConnection& connection, const QString& sentencia, const QVariant& hora,
                                 int filas);

// Raises rtl::EDatabaseError when the statement touched another number of rows than `filas`.
void VerificarFilasTocadas(const ResultadoDeGrupo& resultado, int filas);

}  // namespace brivel
