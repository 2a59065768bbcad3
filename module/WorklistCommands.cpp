/*
 * Runs the pending query through the log dataset's own provider, groups the rows and hands them to
 * a window that is created once and reused. The window calls back with a cause number, which
 * becomes criteria on the sequence and return-code fields of the grid's query. QbeDrillDown keeps
 * the earlier criteria and puts them back.
 */
#include "module/WorklistCommands.h"

#include <QPushButton>

#include "module/UGnPendientes.h"
#include "module/WireValues.h"
#include "module/Worklist.h"
#include "platform/BusyCursor.h"
#include "platform/db/TClientDataSet.h"
#include "qbe/KDBQBE.h"
#include "rtl/Exceptions.h"
#include "wire/IAppServer.h"

using brivel::worklist::PendingRow;

namespace {

std::vector<PendingRow> ReadPending(TClientDataSet& dataSet, int company) {
  if (!dataSet.RemoteServer())
    throw rtl::Exception(QStringLiteral("No hay conexión con el servidor para leer los pendientes"));
  brivel::wire::GetRecordsRequest request;
  request.set_provider(dataSet.ProviderName().toStdString());
  request.set_command_text(brivel::worklist::PendingQuery(company).toStdString());
  std::vector<PendingRow> rows;
  dataSet.RemoteServer()->AppServer().GetRecords(request, [&rows](const brivel::wire::RecordPacket& packet) {
    for (const brivel::wire::Row& row : packet.rows()) {
      using namespace brivel::wirevalues;
      // The positions follow the SELECT list of PendingQuery: company, sequence, identifier,
      // message, time. Change both together.
      rows.push_back({static_cast<int>(IntOf(row, 0)), static_cast<int>(IntOf(row, 1)), TextOf(row, 2),
                      TextOf(row, 3), IntOf(row, 4)});
    }
  });
  return rows;
}

}  // namespace

WorklistCommands::WorklistCommands(QWidget* owner, TKSDBQbe& qbe, TClientDataSet& dataSet,
                                   std::function<int()> company)
    : FOwner(owner), FDataSet(dataSet), FCompany(std::move(company)), FFiltro(qbe, dataSet) {}

WorklistCommands::~WorklistCommands() = default;

void WorklistCommands::Mostrar() {
  const brivel::BusyCursor busy;
  // Read before the window is touched, so a failed read neither creates a window nor changes the
  // list of an open one.
  std::vector<PendingRow> rows = ReadPending(FDataSet, FCompany());
  if (!FVentana) {
    FVentana = new TFrmPendientes(FOwner);
    FVentana->setWindowFlag(Qt::Window);
    FVentana->OnFiltrarCausa = [this](int cause) { FiltrarCausa(cause); };
    FVentana->OnTodos = [this] { Todos(); };
  }
  FVentana->Mostrar(brivel::worklist::GroupPending(rows));
  FFiltro.Presentar(*FVentana);
}

void WorklistCommands::FiltrarCausa(int cause) {
  if (!FVentana || cause < 0 || cause >= static_cast<int>(FVentana->Causas().size())) return;
  // A copy, so the rows and the cause text used below don't depend on the window's list staying as
  // it is.
  const brivel::worklist::PendingCause pending = FVentana->Causas()[static_cast<std::size_t>(cause)];
  FFiltro.Recordar({"RMT_LOGE", "COD_RETO"});
  TCampoQBE& secuencial = FFiltro.Campo("RMT_LOGE");
  const brivel::BusyCursor busy;
  FFiltro.Campo("COD_RETO").Expresion = QStringLiteral("<> 0");
  // The company has no criterion of its own: it is named as the sequence is, qualified or not.
  const QString empresa =
      secuencial.Campo.chopped(QLatin1String("RMT_LOGE").size()) + QStringLiteral("COD_EMPR");
  // Chopping the length of "RMT_LOGE" keeps the qualifier: "f.RMT_LOGE" gives "f.COD_EMPR", and a
  // bare name gives "COD_EMPR". The field name must therefore end in "RMT_LOGE".
  secuencial.Expresion = brivel::worklist::RowsExpression(empresa, secuencial.Campo, pending.rows);
  FFiltro.Consultar();
  FFiltro.Filtrada();
  FVentana->BtnTodos->setEnabled(true);
  // The remaining rows are fetched first, so that the count in the status text covers the whole
  // result and not just the part loaded so far.
  FDataSet.FetchAll();
  FVentana->MostrarEstado(QStringLiteral("La grilla muestra %1 fallos pendientes de la causa «%2»")
                              .arg(FDataSet.RecordCount())
                              .arg(pending.cause));
}

void WorklistCommands::Todos() {
  FFiltro.Todos(FVentana);
}
