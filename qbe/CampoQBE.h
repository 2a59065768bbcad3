#pragma once
// Types that the QBE button and the criteria dialog share: the criteria-field descriptor and the
// personnel-filter state carried between dialog runs.

#include <QString>
#include <array>
#include <memory>
#include <vector>

// One criteria field. Campo is the column as it must appear in SQL; Tipo is "S" (8-bit string or
// memo), "D" (date, date-time) or "I" (anything else); Expresion is the criterion last entered;
// FechaHora tells a date-time field from a date field.
struct TCampoQBE {
  QString Campo;
  QString Descripcion;
  QString Tipo;
  QString Expresion;
  bool FechaHora = false;
};

using TArCamposQBE = std::vector<std::unique_ptr<TCampoQBE>>;

// The 28 personnel criteria in the order the dialog passes them: 20 of the contract filter, then 8
// of the employee filter.
enum TCriterioPersonal : int {
  cpCodCarg,
  cpCodCcos,
  cpCodCenp,
  cpCodArea,
  cpCodGpro,
  cpCodTnom,
  cpTipCont,
  cpTipSala,
  cpForPago,
  cpCodArbo,
  cpIdeArbo,
  cpCodNiv1,
  cpCodNiv2,
  cpCodNiv3,
  cpCodNiv4,
  cpCodNiv5,
  cpCodNiv6,
  cpCodNiv7,
  cpRmtNive,
  cpFecCont,
  cpNomEmpl,
  cpApeEmpl,
  cpTipDocu,
  cpCodInte,
  cpSexEmpl,
  cpNaciona,
  cpFecNaci,
  cpEstCivi,
  cpCantidad
};
inline constexpr int kCriteriosContrato = 20;
inline constexpr int kCriteriosEmpleado = 8;

// What the personnel filters of the dialog remember: the criteria, the status letters (any of A, I,
// P, J, B) and whether the contract and the employee filter are active.
struct TFiltrosPersonal {
  std::array<QString, cpCantidad> Criterios;
  QString ValorIndicador;
  bool FiltroAdicionalContr = false;
  bool FiltroAdicionalEmple = false;

  QString& operator[](TCriterioPersonal which) { return Criterios[which]; }
  const QString& operator[](TCriterioPersonal which) const { return Criterios[which]; }
  bool AlgunContrato() const {
    for (int i = 0; i < kCriteriosContrato; ++i)
      if (!Criterios[i].isEmpty()) return true;
    return false;
  }
  bool AlgunEmpleado() const {
    for (int i = kCriteriosContrato; i < cpCantidad; ++i)
      if (!Criterios[i].isEmpty()) return true;
    return false;
  }
};
