/*
 * Reads the transfers that share the current row's file identifier and lists them in a window.
 * Mostrar checks the row, has Leer query the server and passes the entries to the window, whose
 * callbacks come back with an entry's index. IrAlRegistro uses that index to move the grid, and
 * Visualizar to hand the entry to the function given at construction. The history has its own
 * query, so it can hold rows that the grid does not.
 */
#include "module/HistoryCommands.h"

#include "module/WireValues.h"
#include "platform/BusyCursor.h"
#include "platform/db/TClientDataSet.h"
#include "rtl/Exceptions.h"
#include "wire/IAppServer.h"

namespace {

// Oldest first; the sequence orders transfers of the same instant.
const char* const kHistoria =
    "SELECT COD_EMPR, RMT_LOGE, ACT_HORA, COD_RETO, MEN_RETO, COD_USUA, RAD_DOCU, EXP_DOCU, "
    "CAST(IDE_DOCU AS VARCHAR(30)), NOM_FILE FROM GN_LGPAV WHERE ADJ_GUID = :HIST_GUID "
    "ORDER BY ACT_HORA, RMT_LOGE";

// Values are read by position, in the order of the select list of kHistoria: index 0 is COD_EMPR
// and index 9 is NOM_FILE. A change to that list must be made here too, and in the size check in
// Leer.
HistoryEntry EntryOf(const brivel::wire::Row& row) {
  using namespace brivel::wirevalues;
  HistoryEntry e;
  e.company = static_cast<int>(IntOf(row, 0));
  e.sequence = static_cast<int>(IntOf(row, 1));
  e.ms = IntOf(row, 2);
  e.code = static_cast<int>(IntOf(row, 3));
  e.message = TextOf(row, 4);
  e.user = TextOf(row, 5).trimmed();
  // One null among the three parts is enough to leave the entry without a key, and Visualizar then
  // refuses it.
  e.hasKey = !IsNull(row, 6) && !IsNull(row, 7) && !IsNull(row, 8);
  // The number may arrive as a float or as another kind, so the kind decides how it is read; a
  // float is taken directly, without passing through the integer conversion.
  const brivel::wire::Value& radicado = row.values(6);
  e.radicado = radicado.kind_case() == brivel::wire::Value::kFloatValue ? radicado.float_value()
                                                                        : static_cast<double>(IntOf(row, 6));
  e.expediente = TextOf(row, 7);
  e.identificador = TextOf(row, 8);
  e.file = TextOf(row, 9);
  return e;
}

}  // namespace

HistoryCommands::HistoryCommands(QWidget* owner, TClientDataSet& dataSet,
                                 std::function<void(const HistoryEntry&)> visualizar)
    : FOwner(owner), FDataSet(dataSet), FVisualizar(std::move(visualizar)) {}

// The identifier travels as a bound parameter, so quotes in it cannot alter the SQL. Packets are
// appended as they arrive, which keeps the order of the query.
std::vector<HistoryEntry> HistoryCommands::Leer(const QString& guid) const {
  if (!FDataSet.RemoteServer())
    throw rtl::Exception(QStringLiteral("No hay conexión con el servidor para leer el historial"));
  brivel::wire::GetRecordsRequest request;
  request.set_provider(FDataSet.ProviderName().toStdString());
  request.set_command_text(kHistoria);
  brivel::wire::Param* param = request.add_params();
  param->set_name("HIST_GUID");
  param->set_type(brivel::wire::FT_STRING);
  param->mutable_value()->set_text_value(guid.toStdString());
  std::vector<HistoryEntry> entries;
  FDataSet.RemoteServer()->AppServer().GetRecords(request,
                                                  [&entries](const brivel::wire::RecordPacket& packet) {
                                                    // EntryOf reads up to index 9 without checking, so
                                                    // rows with fewer than ten values are skipped.
                                                    for (const brivel::wire::Row& row : packet.rows())
                                                      if (row.values_size() >= 10)
                                                        entries.push_back(EntryOf(row));
                                                  });
  return entries;
}

void HistoryCommands::Mostrar() {
  if (!FDataSet.Active() || FDataSet.IsEmpty())
    throw rtl::Exception(QStringLiteral("No hay un registro del log para ver su historial"));
  const QString guid = FDataSet.FieldByName(QStringLiteral("ADJ_GUID"))->AsString().trimmed();
  if (guid.isEmpty())
    throw rtl::Exception(
        QStringLiteral("El registro no tiene identificador de archivo: no hay historial del documento"));
  const brivel::BusyCursor busy;
  // Read before the window is touched: if the read throws, an open window keeps its earlier
  // history.
  std::vector<HistoryEntry> entries = Leer(guid);
  if (!FVentana) {
    FVentana = new TFrmHistorial(FOwner);
    FVentana->setWindowFlag(Qt::Window);
    FVentana->OnIrAlRegistro = [this](int entry) { IrAlRegistro(entry); };
    FVentana->OnVisualizar = [this](int entry) { Visualizar(entry); };
  }
  FVentana->Mostrar(guid, std::move(entries));
  FVentana->show();
  FVentana->raise();
  FVentana->activateWindow();
}

void HistoryCommands::IrAlRegistro(int entry) {
  if (!FVentana || entry < 0 || entry >= static_cast<int>(FVentana->Entradas().size())) return;
  const HistoryEntry& e = FVentana->Entradas()[static_cast<std::size_t>(entry)];
  // The sequence is looked up together with the company, since both identify the row. Active is
  // tested first, so Locate never runs on a closed dataset.
  if (!FDataSet.Active() ||
      !FDataSet.Locate(QStringLiteral("COD_EMPR;RMT_LOGE"), QVariantList{e.company, e.sequence}))
    throw rtl::Exception(
        QStringLiteral("El registro %1 no está en la consulta de la grilla; consulte de nuevo para verlo")
            .arg(e.sequence));
}

void HistoryCommands::Visualizar(int entry) {
  if (!FVentana || entry < 0 || entry >= static_cast<int>(FVentana->Entradas().size())) return;
  const HistoryEntry& e = FVentana->Entradas()[static_cast<std::size_t>(entry)];
  if (!e.hasKey)
    throw rtl::Exception(QStringLiteral(
        "El registro no tiene radicado, expediente e identificador del documento: no hay documento "
        "para visualizar"));
  FVisualizar(e);
}
