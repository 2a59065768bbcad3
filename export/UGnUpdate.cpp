/*
 * Runs a group update from a grid: the fields of a query become a list of descriptors, the user
 * types new values beside them, and the filled rows become a list of name=value pairs and, when
 * asked, an UPDATE statement. The list is built first with PLsGn_GenerarEstructura and then passed
 * to one of the two FboGn functions, which show the window and read it after it closes. Grid rows,
 * the list from Valores and the descriptors share one order, and the values are matched to fields
 * by that position alone.
 */
#include "export/UGnUpdate.h"

#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

#include "data/GroupStatements.h"
#include "data/USClientDataSet.h"
#include "platform/DesktopServices.h"
#include "platform/db/TDataSet.h"
#include "rtl/Exceptions.h"

namespace {

// The numbers are grid columns, so their order has to agree with the widths and titles set in the
// constructor.
enum Columna { kDescripcion = 0, kCampo = 1, kTipo = 2, kValor = 3 };

// The code decides how AsignacionUpdate writes the value. Types outside these groups, ftDate,
// ftCurrency and ftLargeint among them, get an empty code: their row is shown, but a value typed
// there makes the statement fail with an error.
QString TipoDe(TFieldType type) {
  switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
      return QStringLiteral("S");
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftFloat:
      return QStringLiteral("N");
    case TFieldType::ftDateTime:
      return QStringLiteral("D");
    default:
      return QString();
  }
}

// A cell that is not editable also loses the selectable flag, though it stays enabled.
QTableWidgetItem* Celda(const QString& text, bool editable) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(editable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                          : Qt::ItemIsEnabled);
  return item;
}

}  // namespace

TFrmGnUpdate::TFrmGnUpdate(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FrmGnUpdate"));
  setWindowTitle(QStringLiteral("Brivel ") + QString::number(QDate::currentDate().year()) +
                 QStringLiteral(" - Actualización en Grupo."));
  auto* layout = new QVBoxLayout(this);
  EdtCampos = new QLineEdit(this);
  EdtCampos->setObjectName(QStringLiteral("EdtCampos"));
  layout->addWidget(EdtCampos);
  StrngGrdUpdate = new QTableWidget(1, 4, this);
  StrngGrdUpdate->setObjectName(QStringLiteral("StrngGrdUpdate"));
  StrngGrdUpdate->horizontalHeader()->hide();
  StrngGrdUpdate->verticalHeader()->hide();
  const int widths[] = {226, 127, 42, 178};
  const char* const titles[] = {"DESCRIPCION", "CAMPO", "TIPO", "VALOR"};
  for (int c = 0; c < 4; ++c) {
    StrngGrdUpdate->setColumnWidth(c, widths[c]);
    // The real headers are hidden and row 0 holds the titles, so data row r belongs to field r - 1
    // throughout this window.
    StrngGrdUpdate->setItem(0, c, Celda(QString::fromLatin1(titles[c]), false));
  }
  StrngGrdUpdate->setEditTriggers(QAbstractItemView::AllEditTriggers);
  layout->addWidget(StrngGrdUpdate, 1);
  LblPregunta = new QLabel(QStringLiteral("Desea Continuar con La Actualización en  Grupo"), this);
  LblPregunta->setObjectName(QStringLiteral("LblPregunta"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(LblPregunta, 1);
  BtnSi = new QPushButton(QStringLiteral("Si"), this);
  BtnSi->setObjectName(QStringLiteral("BtnSi"));
  BtnNo = new QPushButton(QStringLiteral("No"), this);
  BtnNo->setObjectName(QStringLiteral("BtnNo"));
  buttons->addWidget(BtnSi);
  buttons->addWidget(BtnNo);
  layout->addLayout(buttons);
  resize(620, 420);
  connect(EdtCampos, &QLineEdit::textChanged, this, [this] { EdtCamposChange(); });
  connect(BtnSi, &QPushButton::clicked, this, [this] { BtnSiClick(); });
  connect(BtnNo, &QPushButton::clicked, this, [this] { reject(); });
}

void TFrmGnUpdate::Cargar(const std::vector<TArregloCampos>& campos) {
  // One row more than there are fields, for the titles: three fields make four rows.
  StrngGrdUpdate->setRowCount(static_cast<int>(campos.size()) + 1);
  for (int i = 0; i < static_cast<int>(campos.size()); ++i) {
    const TArregloCampos& campo = campos[i];
    // The description can be edited, but its text is read back only by the search; field name and
    // type are fixed because the update depends on them.
    StrngGrdUpdate->setItem(i + 1, kDescripcion, Celda(campo.lStDescCampo, true));
    StrngGrdUpdate->setItem(i + 1, kCampo, Celda(campo.lStNombCampo, false));
    StrngGrdUpdate->setItem(i + 1, kTipo, Celda(campo.lStTipoCampo, false));
    StrngGrdUpdate->setItem(i + 1, kValor, Celda(campo.lStValoCampo, true));
  }
}

// Blank rows are kept as empty strings, so entry i still belongs to field i. Dropping them here
// would assign values to the wrong columns.
QStringList TFrmGnUpdate::Valores() const {
  QStringList out;
  for (int r = 1; r < StrngGrdUpdate->rowCount(); ++r) {
    const QTableWidgetItem* item = StrngGrdUpdate->item(r, kValor);
    out << (item ? item->text().trimmed() : QString());
  }
  return out;
}

// Jumps to the first description that contains the typed text, in any case. An empty text is
// contained in everything and so leads to the first field, and no match leaves the grid where it
// was.
void TFrmGnUpdate::EdtCamposChange() {
  const QString buscado = EdtCampos->text().toLower();
  for (int r = 1; r < StrngGrdUpdate->rowCount(); ++r) {
    const QTableWidgetItem* item = StrngGrdUpdate->item(r, kDescripcion);
    if (item && item->text().toLower().contains(buscado)) {
      StrngGrdUpdate->scrollToItem(StrngGrdUpdate->item(r, kValor), QAbstractItemView::PositionAtTop);
      StrngGrdUpdate->setCurrentCell(r, kValor);
      return;
    }
  }
}

void TFrmGnUpdate::BtnSiClick() {
  QStringList pares;
  const QStringList valores = Valores();
  for (int r = 1; r < StrngGrdUpdate->rowCount(); ++r) {
    // A blank value means that the field stays as it is, so this window cannot set a field to an
    // empty text.
    if (valores.at(r - 1).isEmpty()) continue;
    pares << StrngGrdUpdate->item(r, kCampo)->text().trimmed() + u'=' + valores.at(r - 1);
  }
  // With nothing to change the window warns and stays open, so a result of mrYes implies at least
  // one pair.
  if (pares.isEmpty()) {
    brivel::Desktop().MessageBox(QStringLiteral("No Existen Modificaciones Para Actualizar!!!"),
                                 windowTitle(), brivel::MsgIcon::Warning, brivel::MsgButtons::Ok);
    return;
  }
  // The pairs are joined without quotes, as in A=1,B=X; the SQL is built separately from the
  // values in the grid.
  FCAmposBloqueo = pares.join(u',');
  done(brivel::mrYes);
}

void PLsGn_GenerarEstructura(const TDataSet& pQuery, std::vector<TArregloCampos>& pLstCampos, bool) {
  // The list is emptied first, so calling this again replaces the fields instead of adding them
  // twice.
  PLsGn_LiberarEstructura(pLstCampos);
  for (int i = 0; i < pQuery.FieldCount(); ++i) {
    const TField& field = *pQuery.Fields()[i];
    if (field.FieldKind() != TFieldKind::fkData) continue;
    const QString name = field.FieldName();
    // COD_EMPR is kept out so that it cannot be changed here. The three ACT_ columns are written
    // by SentenciaUpdate itself and would be assigned twice if they were offered. The comparison
    // is case-sensitive.
    if (name == QLatin1String("COD_EMPR") || name == QLatin1String("ACT_USUA") ||
        name == QLatin1String("ACT_HORA") || name == QLatin1String("ACT_ESTA"))
      continue;
    pLstCampos.push_back(TArregloCampos{name, field.DisplayLabel(), TipoDe(field.DataType()), QString()});
  }
}

void PLsGn_LiberarEstructura(std::vector<TArregloCampos>& pLstCampos) {
  pLstCampos.clear();
}

namespace {

// Shows the grid; true on "Si".
bool MostrarGrilla(const std::vector<TArregloCampos>& campos, TFrmGnUpdate& form) {
  form.Cargar(campos);
  return brivel::Desktop().ShowModal(form) == brivel::mrYes;
}

}  // namespace

// pArCamposCambio is written only when the user confirms; on false it keeps what it held.
bool FboGn_EstructurarCambios(const std::vector<TArregloCampos>& pArCamposUpdate, QString& pArCamposCambio,
                              bool) {
  TFrmGnUpdate form;
  if (!MostrarGrilla(pArCamposUpdate, form)) return false;
  pArCamposCambio = form.CamposBloqueo();
  return true;
}

bool FboGn_EstructurarUpdate(const std::vector<TArregloCampos>& pArCamposUpdate, QString& pArCamposBloqueo,
                             bool, const QString& PStUsuario, QString& pSQL, const SClientDataSet& pQuery) {
  TFrmGnUpdate form;
  // The form is a local that outlives its modal run, so its pairs and cell values can still be
  // read after it has closed.
  if (!MostrarGrilla(pArCamposUpdate, form) || form.CamposBloqueo().isEmpty()) return false;
  pArCamposBloqueo = form.CamposBloqueo();
  // The values match the fields because the grid was filled from this same vector. If a value is
  // refused, the exception leaves pSQL as it was, but pArCamposBloqueo already holds the new
  // pairs.
  pSQL = brivel::SentenciaUpdate(pArCamposUpdate, form.Valores(), PStUsuario, pQuery.CommandText());
  return true;
}

namespace brivel {

// Text and date values go through LiteralTexto, while a number enters the statement as typed and
// so has to pass the pattern first.
QString AsignacionUpdate(const TArregloCampos& campo, const QString& valor) {
  const QString nombre = campo.lStNombCampo.trimmed();
  if (campo.lStTipoCampo == QLatin1String("S") || campo.lStTipoCampo == QLatin1String("D"))
    return nombre + QStringLiteral(" = ") + LiteralTexto(valor);
  if (campo.lStTipoCampo == QLatin1String("N")) {
    // Accepts "-12.50" and "+3"; refuses "1,5", ".5" and "1e3". The decimal sign is a point
    // whatever the user's locale. Being static, the pattern is built just once.
    static const QRegularExpression numero(QStringLiteral("^[+-]?[0-9]+(\\.[0-9]+)?$"));
    if (!numero.match(valor).hasMatch())
      throw rtl::EConvertError(
          QStringLiteral("El valor '%1' del campo %2 no es un número").arg(valor, nombre));
    return nombre + QStringLiteral(" = ") + valor;
  }
  // Reached with the empty code that TipoDe gives to types it does not list.
  throw rtl::EConvertError(
      QStringLiteral("El campo %1 no se puede actualizar en grupo: su tipo de dato no lo permite")
          .arg(nombre));
}

QString SentenciaUpdate(const std::vector<TArregloCampos>& campos, const QStringList& valores,
                        const QString& usuario, const QString& commandText) {
  // The table and the condition come from the query's command text, so the statement addresses the
  // rows by the condition that text holds.
  const TablaYCondicion partes = LeerTablaYCondicion(commandText);
  QStringList set;
  for (std::size_t i = 0; i < campos.size(); ++i) {
    // value() gives an empty string past the end, so a list shorter than the fields leaves the
    // rest unchanged instead of failing.
    const QString valor = valores.value(static_cast<int>(i)).trimmed();
    if (!valor.isEmpty()) set << AsignacionUpdate(campos[i], valor);
  }
  // The audit columns are added even when no field has a value, which is why
  // FboGn_EstructurarUpdate checks for pairs beforehand. The time stays a parameter, so whoever
  // runs the statement has to bind P_ACT_HORA.
  set << QStringLiteral("ACT_USUA = ") + LiteralTexto(usuario) << QStringLiteral("ACT_HORA = :P_ACT_HORA")
      << QStringLiteral("ACT_ESTA = 'M'");
  // A numeric field F with value 100 gives "UPDATE", the table, then "SET F = 100", the three
  // audit assignments and the condition. Trimming removes the blank left at the end when the
  // condition is empty.
  return (QStringLiteral("UPDATE ") + partes.tabla + QStringLiteral(" SET ") +
          set.join(QStringLiteral(", ")) + u' ' + partes.condicion)
      .trimmed();
}

}  // namespace brivel
