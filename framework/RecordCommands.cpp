/*
 * Moves whole records through the process-wide buffer gVaPortapapeles, stamps audit fields before
 * a post and starts a desktop calculator. Copy and cut store values by field position, without
 * names, so paste relies on the target having the same field order. A registered dataset gets a
 * BeforePost handler that leads back here, fills the stamps and then calls the handler it
 * replaced.
 */
#include "framework/RecordCommands.h"

#include <QApplication>
#include <QLineEdit>
#include <QStandardPaths>

#include "data/USClientDataSet.h"
#include "framework/StartupState.h"
#include "platform/DesktopServices.h"
#include "platform/db/TDCOMConnection.h"
#include "rtl/Exceptions.h"
#include "rtl/Variants.h"

namespace brivel {

void TOperacionesRegistro::Copiar() {
  TDataSet* ds = s_.dataSet();
  if (!ds || !ds->Active()) return;
  FCopyPaste = true;
  QVariantList valores;
  for (int i = 0; i < ds->FieldCount(); ++i) valores << ds->Fields()[i]->Value();
  gVaPortapapeles = rtl::VarArrayOf(valores);
}

void TOperacionesRegistro::Cortar() {
  TDataSet* ds = s_.dataSet();
  if (!ds || !ds->Active()) return;
  ds->Edit();
  // Values are read before the loop below clears them; nothing is posted here, so the clearing
  // stays pending in the edit.
  QVariantList valores;
  for (int i = 0; i < ds->FieldCount(); ++i) valores << ds->Fields()[i]->Value();
  gVaPortapapeles = rtl::VarArrayOf(valores);
  for (int i = 0; i < ds->FieldCount(); ++i) ds->Fields()[i]->Clear();
  if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget())) edit->cut();
}

QVariant TOperacionesRegistro::HoraServidor() const {
  return s_.connection->Invoke(QStringLiteral("BuscarFechaServidor"));
}

void TOperacionesRegistro::Pegar() {
  TDataSet* ds = s_.dataSet();
  if (!ds) return;
  // Drops unsaved changes, including the clearing that a cut left pending on this dataset.
  if (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert) ds->Cancel();
  ds->Insert();
  const QVariantList buffer = rtl::VarArrayItems(gVaPortapapeles);
  for (int i = 0; i < ds->FieldCount(); ++i) {
    TField& field = *ds->Fields()[i];
    const QString name = field.FieldName().toUpper();
    try {
      // Audit fields are matched by name but still use up their index, which keeps later values
      // aligned. With 3 buffered values and 5 fields, ordinary fields at indexes 3 and 4 stay as
      // Insert left them.
      if (name == QLatin1String("ACT_USUA"))
        field.SetAsString(s_.user());
      else if (name == QLatin1String("ACT_HORA"))
        field.SetValue(HoraServidor());
      else if (name == QLatin1String("ACT_ESTA"))
        field.SetAsString(QStringLiteral("A"));
      else if (i < buffer.size())
        field.SetValue(buffer.at(i));
    } catch (const rtl::Exception&) {
      // A field that refuses the copied value keeps its default.
    }
  }
}

void TOperacionesRegistro::RegistrarBeforePost(TDataSet& dataSet) {
  // The old handler must be saved before the next line overwrites it. The new one captures this,
  // so this object has to outlive the dataset's posts.
  FListaBeforePost.push_back({&dataSet, dataSet.BeforePost});
  dataSet.BeforePost = [this](TDataSet& ds) { BeforePostMaestro(ds); };
}

void TOperacionesRegistro::BeforePostMaestro(TDataSet& dataSet) {
  // The first match wins: a second registration saves our own handler as the previous one, and
  // stopping at the first entry reaches the original instead of looping.
  for (const EntradaBeforePost& entrada : FListaBeforePost) {
    if (entrada.dataSet != &dataSet) continue;
    // Needs only the field, not SAuditFields, and costs one server call per post.
    if (TField* hora = dataSet.FindField(QStringLiteral("ACT_HORA"))) hora->SetValue(HoraServidor());
    SellarAuditoria(dataSet);
    if (entrada.anterior) entrada.anterior(dataSet);
    return;
  }
}

// A table that carries the audit columns (SAuditFields) records who posted and how: "A" for a
// record added, "M" for one modified. Its audit edits are read-only, so nothing else fills them.
void TOperacionesRegistro::SellarAuditoria(TDataSet& dataSet) const {
  const auto* cds = dynamic_cast<const SClientDataSet*>(&dataSet);
  if (!cds || !cds->SAuditFields()) return;
  if (TField* usuario = dataSet.FindField(QStringLiteral("ACT_USUA")); usuario && s_.user)
    usuario->SetAsString(s_.user());
  // A refused insert being corrected is still an addition.
  const bool added =
      dataSet.State() == TDataSetState::dsInsert || cds->UpdateStatus() == TUpdateStatus::usInserted;
  // Edit state with usInserted gives "A"; edit state with another status gives "M".
  if (TField* estado = dataSet.FindField(QStringLiteral("ACT_ESTA")))
    estado->SetAsString(added ? QStringLiteral("A") : QStringLiteral("M"));
}

void TOperacionesRegistro::Olvidar() {
  FListaBeforePost.clear();
}

void IniciarCalculadora() {
  static const char* const kCalculadoras[] = {"gnome-calculator", "kcalc", "galculator", "qalculate-gtk"};
  for (const char* nombre : kCalculadoras) {
    const QString programa = QStandardPaths::findExecutable(QString::fromLatin1(nombre));
    if (programa.isEmpty()) continue;
    // Only a program that is not found moves the search on; one that is found but fails to start
    // ends it with an exception.
    if (!Desktop().StartProgram(programa, {}))
      throw rtl::Exception(QStringLiteral("No fue posible iniciar la calculadora: ") + programa);
    return;
  }
  throw rtl::Exception(
      QStringLiteral("No se encontró una calculadora en el escritorio (gnome-calculator, kcalc, galculator o "
                     "qalculate-gtk)."));
}

}  // namespace brivel
