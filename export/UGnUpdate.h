#pragma once
// TFrmGnUpdate: the grid of the group update. One row per updatable field of the screen's
// dataset (description, field name, type letter, value); the user types the new values, "Si"
// confirms them and "No" cancels. The functions below build the field list, ask for the changes
// and build the set-based UPDATE statement.

#include <QDialog>
#include <QString>
#include <vector>

class QLineEdit;
class QTableWidget;
class QPushButton;
class QLabel;
class TDataSet;
class SClientDataSet;

// One updatable field.
struct TArregloCampos {
  QString lStNombCampo;
  QString lStDescCampo;
  QString lStTipoCampo;  // "S" text, "N" number, "D" date-time, empty for any other type
  QString lStValoCampo;
};

class TFrmGnUpdate final : public QDialog {
  Q_OBJECT

 public:
  explicit TFrmGnUpdate(QWidget* parent = nullptr);

  // Fills the grid from `campos` (values included).
  void Cargar(const std::vector<TArregloCampos>& campos);
  // "name=value" of every row with a value, in grid order, joined by ","; kept by "Si".
  const QString& CamposBloqueo() const { return FCAmposBloqueo; }
  // The values typed, one per field row (empty where none).
  QStringList Valores() const;

  void EdtCamposChange();
  void BtnSiClick();

  QTableWidget* StrngGrdUpdate = nullptr;
  QLineEdit* EdtCampos = nullptr;
  QLabel* LblPregunta = nullptr;
  QPushButton* BtnSi = nullptr;
  QPushButton* BtnNo = nullptr;

 private:
  QString FCAmposBloqueo;
};

// pBoUpperCase (the QBE button's upper-case setting) is taken by all three for their callers;
// typed values always go as typed, so the statement never changes what the user wrote.
//
// The updatable fields of `pQuery`: every data field except COD_EMPR and the audit fields.
void PLsGn_GenerarEstructura(const TDataSet& pQuery, std::vector<TArregloCampos>& pLstCampos,
                             bool pBoUpperCase);
void PLsGn_LiberarEstructura(std::vector<TArregloCampos>& pLstCampos);

// Shows the grid; true when the user confirmed, with "name=value,..." in pArCamposCambio.
bool FboGn_EstructurarCambios(const std::vector<TArregloCampos>& pArCamposUpdate, QString& pArCamposCambio,
                              bool pBoUpperCase);

// Shows the grid; true when the user confirmed at least one value, with the UPDATE statement of the
// screen's table in pSQL (values as literals of their field's kind, ACT_HORA as :P_ACT_HORA).
// Throws rtl::Exception for a screen query over several tables and for a value that cannot be
// written as a literal of its field (the message names the field).
bool FboGn_EstructurarUpdate(const std::vector<TArregloCampos>& pArCamposUpdate, QString& pArCamposBloqueo,
                             bool pBoUpperCase, const QString& PStUsuario, QString& pSQL,
                             const SClientDataSet& pQuery);

namespace brivel {
// The SET assignment of one typed value; throws rtl::EConvertError naming the field when the
// value does not fit its type letter.
QString AsignacionUpdate(const TArregloCampos& campo, const QString& valor);
// The whole statement for the typed values (one per entry of `campos`, empty for none).
QString SentenciaUpdate(const std::vector<TArregloCampos>& campos, const QStringList& valores,
                        const QString& usuario, const QString& commandText);
}  // namespace brivel
