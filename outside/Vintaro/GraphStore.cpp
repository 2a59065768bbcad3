/*
 * Reads and writes the stored graphs of one program through a single client data set. Each public
 * operation reopens that data set with OpenRows, which drops the rows of the previous one. Changes
 * are made on the local rows, posted, and then sent by Apply, which raises if the server does not
 * take them. Insert and Update stamp the row with the user and the time from ServerTime.
 */
#include "GraphStore.h"

#include "platform/db/TClientDataSet.h"
#include "platform/db/TDCOMConnection.h"
#include "rtl/Exceptions.h"

namespace vintaro {

namespace {
const QString kColumns = QStringLiteral(
    "SELECT ACT_USUA, ACT_HORA, ACT_ESTA, FOR_DGRA, RMT_DGRA, NOM_DGRA, GRA_PLAN FROM GN_DGRAF WHERE "
    "FOR_DGRA = "
    ":P_FOR_DGRA");
}

// The server pointer is kept, not owned, and is used again by ServerTime, so the connection has to
// outlive the store.
GraphStore::GraphStore(TCustomRemoteServer* server, QString program, QString user)
    : server_(server),
      program_(std::move(program)),
      user_(std::move(user)),
      rows_(std::make_unique<TClientDataSet>()) {
  rows_->setObjectName(QStringLiteral("CdsGnDgraf"));
  rows_->SetProviderName(QStringLiteral("DtsPGnDgraf"));
  rows_->SetRemoteServer(server_);
}

GraphStore::~GraphStore() = default;

// The query is limited to this program; where adds a further condition. The text appended is fixed
// by the callers, while program and number travel as parameters.
void GraphStore::OpenRows(const QString& where, int number) {
  rows_->Close();
  rows_->SetCommandText(kColumns + where + QStringLiteral(" ORDER BY RMT_DGRA"));
  rows_->ParamByName(QStringLiteral("P_FOR_DGRA")).SetDataType(TFieldType::ftString);
  rows_->ParamByName(QStringLiteral("P_FOR_DGRA")).SetValue(program_);
  // P_RMT_DGRA appears in the command only when where is given, so number is ignored for an empty
  // where and callers pass 0.
  if (!where.isEmpty()) {
    rows_->ParamByName(QStringLiteral("P_RMT_DGRA")).SetDataType(TFieldType::ftInteger);
    rows_->ParamByName(QStringLiteral("P_RMT_DGRA")).SetValue(number);
  }
  rows_->Open();
}

// Returns the graphs in ascending number with the plan left empty; Load supplies it for a single
// graph.
std::vector<StoredGraph> GraphStore::List() {
  OpenRows(QString(), 0);
  std::vector<StoredGraph> list;
  for (rows_->First(); !rows_->Eof(); rows_->Next())
    list.push_back({rows_->FieldByName(QStringLiteral("RMT_DGRA"))->AsInteger(),
                    rows_->FieldByName(QStringLiteral("NOM_DGRA"))->AsString().trimmed(),
                    rows_->FieldByName(QStringLiteral("ACT_USUA"))->AsString().trimmed(),
                    rows_->FieldByName(QStringLiteral("ACT_HORA"))->AsDateTime(), QByteArray()});
  return list;
}

// Raises when the number is not found under this program, for example because the graph was
// deleted after it was listed.
StoredGraph GraphStore::Load(int number) {
  OpenRows(QStringLiteral(" AND RMT_DGRA = :P_RMT_DGRA"), number);
  if (rows_->IsEmpty())
    throw rtl::Exception(
        QStringLiteral("La gráfica %1 del programa %2 no existe.").arg(number).arg(program_));
  return {number, rows_->FieldByName(QStringLiteral("NOM_DGRA"))->AsString().trimmed(),
          rows_->FieldByName(QStringLiteral("ACT_USUA"))->AsString().trimmed(),
          rows_->FieldByName(QStringLiteral("ACT_HORA"))->AsDateTime(),
          rows_->FieldByName(QStringLiteral("GRA_PLAN"))->AsBytes()};
}

// Falls back to this computer's clock when the server is not a TDCOMConnection or its answer is
// not a valid date and time.
QDateTime GraphStore::ServerTime() const {
  if (auto* connection = dynamic_cast<TDCOMConnection*>(server_)) {
    const QVariant time = connection->Invoke(QStringLiteral("BuscarFechaServidor"));
    if (time.canConvert<QDateTime>() && time.toDateTime().isValid()) return time.toDateTime();
  }
  return QDateTime::currentDateTime();
}

// Zero is the number of errors tolerated. Changes still pending afterwards also count as a
// failure, and they are cancelled before raising so they do not stay behind in the data set.
void GraphStore::Apply() {
  if (rows_->ApplyUpdates(0) > 0 || rows_->ChangeCount() > 0) {
    rows_->CancelUpdates();
    throw rtl::Exception(QStringLiteral("El servidor no aceptó el cambio de la gráfica."));
  }
}

// Numbers run per program: the new one is the highest in use plus one. With 1, 2 and 5 stored it
// is 6, and with none stored it is 1. The rows must be scanned before Append adds the new one.
int GraphStore::Insert(const QString& name, const GraphDefinition& definition) {
  OpenRows(QString(), 0);
  int highest = 0;
  for (rows_->First(); !rows_->Eof(); rows_->Next())
    highest = std::max(highest, rows_->FieldByName(QStringLiteral("RMT_DGRA"))->AsInteger());
  const QDateTime now = ServerTime();
  rows_->Append();
  auto set = [this](const char* field, const QVariant& value) {
    rows_->FieldByName(QString::fromLatin1(field))->SetValue(value);
  };
  set("ACT_USUA", user_);
  set("ACT_HORA", now);
  set("ACT_ESTA", QStringLiteral("A"));
  set("FOR_DGRA", program_);
  set("RMT_DGRA", highest + 1);
  set("NOM_DGRA", name.left(50));
  set("GRA_PLAN", definition.ToJson());
  rows_->Post();
  Apply();
  return highest + 1;
}

// Replaces name and plan together, so a caller that only renames must pass the existing plan back.
// The plan is stored as given, without being parsed.
void GraphStore::Update(int number, const QString& name, const QByteArray& plan) {
  OpenRows(QStringLiteral(" AND RMT_DGRA = :P_RMT_DGRA"), number);
  if (rows_->IsEmpty()) throw rtl::Exception(QStringLiteral("La gráfica %1 ya no existe.").arg(number));
  const QDateTime now = ServerTime();
  rows_->Edit();
  rows_->FieldByName(QStringLiteral("NOM_DGRA"))->SetValue(name.left(50));
  rows_->FieldByName(QStringLiteral("GRA_PLAN"))->SetValue(plan);
  rows_->FieldByName(QStringLiteral("ACT_ESTA"))->SetValue(QStringLiteral("M"));
  rows_->FieldByName(QStringLiteral("ACT_USUA"))->SetValue(user_);
  rows_->FieldByName(QStringLiteral("ACT_HORA"))->SetValue(now);
  rows_->Post();
  Apply();
}

void GraphStore::Remove(const std::vector<int>& numbers) {
  OpenRows(QString(), 0);
  // Numbers that are no longer there are skipped without an error. The deletions gather in the
  // local rows and go to the server in the one Apply below.
  for (int number : numbers)
    if (rows_->Locate(QStringLiteral("RMT_DGRA"), number)) rows_->Delete();
  Apply();
}

}  // namespace vintaro
