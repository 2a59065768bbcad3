#include "data/KDatasetLog.h"

#include <QDateTime>
#include <QTimer>

#include "data/USClientDataSet.h"
#include "data/USQuery.h"
#include "platform/DesktopServices.h"
#include "platform/db/TDCOMConnection.h"
#include "rtl/Exceptions.h"
#include "rtl/Variants.h"

namespace {

// The false condition opens the table's columns without fetching rows, since this dataset only
// appends.
const QString kSqlLog = QStringLiteral("SELECT * FROM GN_LOGBO WHERE 1 = 0");
const QString kNoModificable =
    QStringLiteral("La consulta para las pistas de Auditoría debe ser modificable y de una sola tabla");

enum class Clase { SClient, Client, Query, Otra };

// The order matters: SClientDataSet is also handled as a TClientDataSet, so testing the general
// class first would hide it. A null dataset gives Otra.
Clase ClaseDe(const TDataSet* ds) {
  if (dynamic_cast<const SClientDataSet*>(ds)) return Clase::SClient;
  if (dynamic_cast<const TClientDataSet*>(ds)) return Clase::Client;
  if (dynamic_cast<const SQuery*>(ds)) return Clase::Query;
  return Clase::Otra;
}

bool EsDato(const TField& field) {
  return field.FieldKind() == TFieldKind::fkData;
}

// Null when the dataset is not a client dataset or its server is not a TDCOMConnection; callers
// must test for it.
TDCOMConnection* Conexion(TDataSet* ds) {
  auto* cds = dynamic_cast<TClientDataSet*>(ds);
  return cds ? dynamic_cast<TDCOMConnection*>(cds->RemoteServer()) : nullptr;
}

}  // namespace

TKDatasetLog::TKDatasetLog(QObject* owner) : QObject(owner) {
  FTimer = new QTimer(this);
  FTimer->setInterval(FCloseTime);
  connect(FTimer, &QTimer::timeout, this, [this] { Temporizador(); });
}

TKDatasetLog::~TKDatasetLog() = default;

void TKDatasetLog::SetCloseTime(int milliseconds) {
  FCloseTime = milliseconds;
  FTimer->setInterval(milliseconds);
}

bool TKDatasetLog::TimerActive() const {
  return FTimer->isActive();
}

// Detaches from the previous dataset and attaches to the new one; null only detaches. The log
// dataset's class is chosen here, and the casts in PrepararLog and EscribirFila rely on that
// choice.
void TKDatasetLog::SetDataSet(TDataSet* value) {
  // Attaching again must not make the component its own saved handler.
  Soltar();
  FDataSet = value;
  FCds.reset();
  if (!value) return;
  switch (ClaseDe(value)) {
    case Clase::SClient: {
      auto cds = std::make_unique<SClientDataSet>();
      cds->SetCommandText(kSqlLog);
      cds->SetAutoApply(true);
      // A refused row must stop the user's operation, never wait in a dialog.
      cds->OnReconcileError = [raw = cds.get()](TClientDataSet& ds, const EReconcileError& e,
                                                TUpdateKind kind, TReconcileAction& action) {
        raw->BrivelReconcileError(ds, e, kind, action);
      };
      FCds = std::move(cds);
      break;
    }
    case Clase::Client: {
      auto cds = std::make_unique<TClientDataSet>();
      cds->SetCommandText(kSqlLog);
      FCds = std::move(cds);
      break;
    }
    case Clase::Query: {
      auto query = std::make_unique<SQuery>();
      query->SQL().SetText(kSqlLog);
      FCds = std::move(query);
      break;
    }
    // FCds stays null but the handlers are still installed; PrepararLog raises for this class
    // before FCds is used.
    case Clase::Otra:
      break;
  }
  if (FCds) FCds->SetName(QStringLiteral("CdsKDatasetLog"));
  // The existing handlers are saved before being replaced, so ours can call them first and Soltar
  // can put them back.
  FDatasetBeforeDelete = value->BeforeDelete;
  FDatasetBeforeEdit = value->BeforeEdit;
  FDatasetBeforePost = value->BeforePost;
  value->BeforeDelete = [this](TDataSet& ds) { DataSetBeforeDelete(ds); };
  value->BeforeEdit = [this](TDataSet& ds) { DataSetBeforeEdit(ds); };
  value->BeforePost = [this](TDataSet& ds) { DataSetBeforePost(ds); };
}

void TKDatasetLog::Soltar() {
  if (!FDataSet) return;
  FDataSet->BeforeDelete = FDatasetBeforeDelete;
  FDataSet->BeforeEdit = FDatasetBeforeEdit;
  FDataSet->BeforePost = FDatasetBeforePost;
  // Clearing the pointer makes a second call do nothing, so saved handlers are not restored twice.
  FDataSet = nullptr;
}

// Repeated for every row, so the log follows a dataset whose server or connection has changed
// since it was attached.
void TKDatasetLog::PrepararLog() {
  switch (ClaseDe(FDataSet)) {
    case Clase::SClient:
    case Clase::Client: {
      auto& log = static_cast<TClientDataSet&>(*FCds);
      log.SetProviderName(QStringLiteral("DtsPTemporal"));
      log.SetRemoteServer(static_cast<TClientDataSet*>(FDataSet)->RemoteServer());
      break;
    }
    case Clase::Query: {
      auto& log = static_cast<SQuery&>(*FCds);
      log.SetConnectionName(static_cast<SQuery*>(FDataSet)->ConnectionName());
      // The query quotes the table it writes; PostgreSQL keeps unquoted names in lower case.
      const bool postgres = log.Connection().driverName() == QLatin1String("QPSQL");
      log.UpdateTableName = postgres ? QStringLiteral("gn_logbo") : QStringLiteral("GN_LOGBO");
      break;
    }
    case Clase::Otra:
      throw rtl::Exception(QStringLiteral("El componente ") +
                           QString::fromLatin1(FDataSet->metaObject()->className()) +
                           QStringLiteral(" no tiene programación"));
  }
}

// Fills FTableName when it is empty; a name already present is kept and ends the call before the
// checks below.
void TKDatasetLog::BuscarTabla() {
  if (!FTableName.isEmpty()) return;
  switch (ClaseDe(FDataSet)) {
    case Clase::SClient: {
      const auto* cds = static_cast<SClientDataSet*>(FDataSet);
      if (cds->ReadOnly()) throw rtl::Exception(kNoModificable);
      if (cds->SMainTable().trimmed().isEmpty())
        throw rtl::Exception(QStringLiteral("La consulta no tiene asignada la tabla principal"));
      FTableName = cds->SMainTable().trimmed();
      break;
    }
    case Clase::Client: {
      const auto* cds = static_cast<TClientDataSet*>(FDataSet);
      if (cds->ReadOnly()) throw rtl::Exception(kNoModificable);
      const QString text = cds->CommandText();
      const qsizetype from = text.toUpper().indexOf(QStringLiteral("FROM"));
      FTableName = from < 0 ? QString() : text.mid(from + 4, 10).trimmed();
      break;
    }
    case Clase::Query: {
      const auto* query = static_cast<SQuery*>(FDataSet);
      if (query->ReadOnly() || !query->CanModify()) throw rtl::Exception(kNoModificable);
      if (query->SMainTable().trimmed().isEmpty())
        throw rtl::Exception(QStringLiteral("KDataSetLog: La consulta no tiene asignada la tabla principal"));
      FTableName = query->SMainTable().trimmed();
      break;
    }
    case Clase::Otra:
      break;
  }
}

void TKDatasetLog::VerificarUsuario() const {
  if (FUsuario.isEmpty())
    throw rtl::Exception(QStringLiteral("No se ha asignado el campo usuario para las pistas de Auditoria"));
}

void TKDatasetLog::LeerEstacion() {
  brivel::DesktopServices& desktop = brivel::Desktop();
  FNmbMachine = qEnvironmentVariable("COMPUTERNAME");
  // Outside Windows the variable is rarely set: the desktop's own name stands for it.
  if (FNmbMachine.isEmpty()) FNmbMachine = desktop.ComputerName();
  // A machine with several addresses gets one per line within the same value.
  FDipMachine = desktop.IPv4Addresses().join(QStringLiteral("\r\n"));
}

void TKDatasetLog::BuscarLlaves() {
  if (FFieldsPrimaryKeyVerified) return;
  // Set first, so the fields are scanned once and later rows reuse the list, for example
  // "COD_EMPR;COD_EMPL".
  FFieldsPrimaryKeyVerified = true;
  // The provider's key is the dataset's primary index.
  QStringList keys;
  for (int i = 0; i < FDataSet->FieldCount(); ++i)
    if (FDataSet->Fields()[i]->IsKey) keys << FDataSet->Fields()[i]->FieldName().toUpper();
  FFieldsPrimaryKey = keys.join(u';');
}

// Common start of both kinds of row. PrepararLog comes first because it rejects unsupported
// dataset classes. FEmpleado is reset so that a row without COD_EMPL does not inherit the previous
// row's value.
void TKDatasetLog::ComenzarFila() {
  PrepararLog();
  BuscarTabla();
  VerificarUsuario();
  LeerEstacion();
  FEmpleado = 0;
}

// Asks the server for the protected columns on first use and keeps the answer. Without a
// TDCOMConnection the list stays empty. BuscarTabla must have run before, because the lookup key
// is table and column in upper case, such as "CLIENTES.CLAVE".
bool TKDatasetLog::EsSecreto(const TField& field) {
  if (!FColumnasSecretasLeidas) {
    FColumnasSecretasLeidas = true;
    if (TDCOMConnection* connection = Conexion(FDataSet)) {
      QVariantList args{rtl::VarArrayOf({QStringLiteral("ColumnasProtegidas")}), QVariant()};
      const int result = rtl::VarToInt(connection->Invoke(QStringLiteral("Generic"), args));
      const QVariantList reply = rtl::VarArrayItems(args.at(1));
      if (result == 1) {
        // Lets the next row ask again; otherwise the empty list would be taken as the answer and
        // protected values would be written unmasked.
        FColumnasSecretasLeidas = false;
        throw rtl::EDatabaseError(
            QStringLiteral("No fue posible leer las columnas protegidas del servidor: ") +
            rtl::VarToStr(reply.value(0)));
      }
      // Columns start at item 1; on a refusal, item 0 carries the reason.
      for (int i = 1; i < reply.size(); ++i) FColumnasSecretas << rtl::VarToStr(reply.at(i)).toUpper();
    }
  }
  return FColumnasSecretas.contains(FTableName.toUpper() + u'.' + field.FieldName().toUpper());
}

QString TKDatasetLog::Valor(const TField& field) const {
  return field.AsString();
}

void TKDatasetLog::DataSetBeforeDelete(TDataSet& dataSet) {
  // The dataset's own handler runs first; if it throws, no log row is written.
  if (FDatasetBeforeDelete) FDatasetBeforeDelete(dataSet);
  if (!FEnabled) return;
  ComenzarFila();
  QString lineas;
  for (int i = 0; i < dataSet.FieldCount(); ++i) {
    const TField& field = *dataSet.Fields()[i];
    if (EsDato(field)) {
      const QString valor = EsSecreto(field) ? kMascaraSecreta : Valor(field);
      lineas += field.DisplayName() + QStringLiteral(" = ") + valor + QStringLiteral("\r\n");
    }
    // Outside the EsDato test, so here a COD_EMPL field of another kind counts too, unlike in
    // DataSetBeforePost.
    if (field.FieldName().toUpper() == QLatin1String("COD_EMPL")) FEmpleado = field.AsFloat();
  }
  EscribirFila(QStringLiteral("D"), lineas);
}

void TKDatasetLog::DataSetBeforeEdit(TDataSet& dataSet) {
  if (FDatasetBeforeEdit) FDatasetBeforeEdit(dataSet);
  if (!FEnabled) return;
  FFieldsValuesBeforeEdit.clear();
  // Fields of every kind are stored, even those never logged, so that index i means the same field
  // in DataSetBeforePost.
  for (int i = 0; i < dataSet.FieldCount(); ++i) FFieldsValuesBeforeEdit << Valor(*dataSet.Fields()[i]);
}

void TKDatasetLog::DataSetBeforePost(TDataSet& dataSet) {
  if (FDatasetBeforePost) FDatasetBeforePost(dataSet);
  if (!FEnabled || dataSet.State() != TDataSetState::dsEdit) return;
  // A record still waiting to be inserted (refused and being corrected) never existed on the
  // server: its edit is part of the insert, which is not logged either.
  if (const auto* cds = dynamic_cast<const TClientDataSet*>(&dataSet);
      cds && cds->UpdateStatus() == TUpdateStatus::usInserted)
    return;
  ComenzarFila();
  BuscarLlaves();
  const QString reportados = FFieldsToReportOnEdit.toUpper();
  QString lineas;
  for (int i = 0; i < dataSet.FieldCount(); ++i) {
    const TField& field = *dataSet.Fields()[i];
    if (!EsDato(field)) continue;
    const QString nombre = field.FieldName().toUpper();
    const QString anterior = FFieldsValuesBeforeEdit.value(i);
    const QString actual = Valor(field);
    const bool llave = !FFieldsPrimaryKey.isEmpty() && FFieldsPrimaryKey.contains(nombre);
    const bool reportado = !reportados.isEmpty() && reportados.contains(nombre);
    if (anterior != actual || llave || reportado) {
      const bool secreto = EsSecreto(field);
      lineas += field.DisplayName() + QStringLiteral(": Anterior = ") +
                (secreto ? kMascaraSecreta : anterior) + QStringLiteral(", Actual = ") +
                (secreto ? kMascaraSecreta : actual) + QStringLiteral("\r\n");
    }
    if (nombre == QLatin1String("COD_EMPL")) FEmpleado = field.AsFloat();
  }
  EscribirFila(QStringLiteral("E"), lineas);
}

// An SQuery takes this machine's clock; client datasets ask the application server, so their rows
// share one clock whatever the workstation.
QDateTime TKDatasetLog::Hora() const {
  if (ClaseDe(FDataSet) == Clase::Query) return QDateTime::currentDateTime();
  TDCOMConnection* connection = Conexion(FDataSet);
  if (!connection)
    throw rtl::EDatabaseError(QStringLiteral("La consulta no tiene un servidor de aplicaciones"));
  return rtl::VarToDateTime(connection->Invoke(QStringLiteral("BuscarFechaServidor")));
}

void TKDatasetLog::EscribirFila(const QString& tipo, const QString& lineas) {
  TDataSet& log = *FCds;
  // Asked before the log is opened, so a failure to get the time leaves no half-filled row.
  const QDateTime hora = Hora();
  log.Close();
  log.Open();
  log.Append();
  // Assigned by position, so this order must match the column order of GN_LOGBO; surplus values
  // are ignored when the table has fewer columns.
  const QVariantList valores{tipo, FUsuario, hora, FTableName, lineas, FDipMachine, FNmbMachine, FEmpleado};
  for (int i = 0; i < valores.size() && i < log.FieldCount(); ++i) log.Fields()[i]->SetValue(valores.at(i));
  const Clase clase = ClaseDe(FDataSet);
  try {
    log.Post();
  } catch (...) {
    // Nothing of a refused row stays behind for the next one.
    if (auto* cds = dynamic_cast<TClientDataSet*>(&log)) cds->CancelUpdates();
    if (log.State() != TDataSetState::dsBrowse) log.Cancel();
    throw;
  }
  // Only the plain client dataset needs an explicit apply: the SClientDataSet log was created with
  // auto-apply on.
  if (clase == Clase::Client) {
    try {
      static_cast<TClientDataSet&>(log).ApplyUpdates(-1);
    } catch (const std::exception&) {
      // The plain client dataset's rows are applied on a best-effort basis.
    }
  }
  FLastTimePosted.start();
  if (!FTimer->isActive()) FTimer->start();
}

// Stops the timer once more than FCloseTime has passed since the last row. With 1000 ms and rows
// at 0 and 600, the tick near 1000 sees about 400 and goes on; the one near 2000 sees about 1400
// and stops. The next row starts it again.
void TKDatasetLog::Temporizador() {
  if (!FLastTimePosted.isValid() || FLastTimePosted.elapsed() > FCloseTime) FTimer->stop();
}
