/*
 * Builds two client datasets in code, the log from GN_LGPAV and the settings row from GN_WEBSE,
 * each with its provider name, query text and typed field list. The constructor creates both and
 * then publishes the module in the global DtmGnLgpav, which the destructor takes back. Neither
 * dataset is opened here: SetConexion gives them their connection later, and the settings query
 * also needs values for its two parameters. Column names stand both in a query and in its field
 * list, so a change to one has to be made in the other.
 */
#include "module/DGnLgpav.h"

#include "controls/UGnEspera.h"
#include "data/USClientDataSet.h"
#include "platform/db/TDCOMConnection.h"

// Set as the constructor's last step, so whoever reads it gets a module whose two datasets already
// exist.
TDtmGnLgpav* DtmGnLgpav = nullptr;

namespace {

// One row of a field table. The size is the length of the text types and 0 for numbers, dates and
// memos; a null label leaves the field's display label untouched.
struct FieldSpec {
  const char* name;
  TFieldType type;
  int size;
  bool required;
  const char* label;
};

void AddFields(SClientDataSet& dataSet, std::initializer_list<FieldSpec> specs) {
  for (const FieldSpec& spec : specs) {
    TField& field = dataSet.AddField(QString::fromLatin1(spec.name), spec.type, spec.size);
    field.Required = spec.required;
    // Labels are read as UTF-8 because some carry accents, such as "Operación"; the column names
    // are plain ASCII, so Latin-1 is enough for them.
    if (spec.label) field.SetDisplayLabel(QString::fromUtf8(spec.label));
  }
}

}  // namespace

TDtmGnLgpav::TDtmGnLgpav(QObject* owner) : QObject(owner) {
  setObjectName(QStringLiteral("DtmGnLgpav"));
  CrearGnLgpav();
  CrearGnWebse();
  DtmGnLgpav = this;
}

TDtmGnLgpav::~TDtmGnLgpav() {
  // If a second module was created before this one is destroyed, the global already points at the
  // newer one and must keep doing so.
  if (DtmGnLgpav == this) DtmGnLgpav = nullptr;
}

QString TDtmGnLgpav::SqlGnLgpav() {
  // The pieces are joined by line breaks alone, so the commas between columns must be in the
  // texts: the second piece both begins and ends with one. IDE_DOCU is cast to varchar and keeps
  // its name through the alias, which is why its field is declared as a string.
  return QStringList{
      QStringLiteral(
          "SELECT ACT_USUA,ACT_HORA,ACT_ESTA,COD_EMPR,CAS_CONT,ADJ_GUID,RMT_LOGE,COD_RETO,MEN_RETO,RAD_DOCU"),
      QStringLiteral(
          "      ,EXP_DOCU,CAST(IDE_DOCU as varchar) IDE_DOCU,IDE_UPFL,TIP_DOCU,SER_PAVI,SUB_PAVI,DEP_PAVI,"
          "CON_PAVI,PAI_PAVI,DTO_PAVI,"),
      QStringLiteral("\t     MPI_PAVI,COD_USUA,NOM_FILE,FEC_TRAN"),
      QStringLiteral("  FROM GN_LGPAV"),
  }
      .join(u'\n');
}

QString TDtmGnLgpav::SqlGnWebse() {
  // The database password of the settings row never travels to the workstation.
  return QStringLiteral(
      "SELECT "
      "ACT_USUA,ACT_HORA,ACT_ESTA,COD_EMPR,TIP_SERV,WES_WSDL,WES_URLU,WES_SERV,WES_PEUR,BDE_SERV,BDE_NOBD,"
      "BDE_USER,BDE_MOTO,CAS_CONT,EMP_CODA,MAN_CONT,MAN_PROX,RUT_CONT,DIR_PROX FROM GN_WEBSE "
      "WHERE COD_EMPR = :P_COD_EMPR AND TIP_SERV = :P_TIP_SERV");
}

void TDtmGnLgpav::CrearGnLgpav() {
  SClntDtStGnLgpav = new SClientDataSet(this);
  SClientDataSet& ds = *SClntDtStGnLgpav;
  ds.setObjectName(QStringLiteral("SClntDtStGnLgpav"));
  ds.SetProviderName(QStringLiteral("SPrvdrGnLgpav"));
  ds.SetSMainTable(QStringLiteral("GN_LGPAV"));
  ds.SetSAuditFields(false);
  ds.SetCommandText(SqlGnLgpav());
  // The log is long: the screen answers with the first packet while the rest arrive on a worker,
  // and whatever needs every row waits for them under the wait window.
  ds.FetchInBackground = true;
  EsperarFilasConVentana();
  AddFields(ds, {
                    {"ACT_USUA", TFieldType::ftString, 8, true, "Usuario"},
                    {"ACT_HORA", TFieldType::ftDateTime, 0, true, "Hora"},
                    {"ACT_ESTA", TFieldType::ftString, 1, true, "Operación"},
                    {"COD_EMPR", TFieldType::ftSmallint, 0, true, "Empresa"},
                    {"CAS_CONT", TFieldType::ftInteger, 0, false, "Secuencial Flujo"},
                    {"ADJ_GUID", TFieldType::ftString, 36, false, "Identificador Archivo"},
                    {"RMT_LOGE", TFieldType::ftInteger, 0, true, "Secuencial"},
                    {"COD_RETO", TFieldType::ftInteger, 0, true, "Codigo Retorno"},
                    {"MEN_RETO", TFieldType::ftMemo, 0, true, "Mensaje Retorno"},
                    {"RAD_DOCU", TFieldType::ftFloat, 0, false, "Radicado"},
                    {"EXP_DOCU", TFieldType::ftString, 20, false, "Expediente"},
                    {"IDE_DOCU", TFieldType::ftString, 30, false, "Identificador Documento"},
                    {"IDE_UPFL", TFieldType::ftFloat, 0, false, "Identificación"},
                    {"TIP_DOCU", TFieldType::ftInteger, 0, false, "Tipo Documento"},
                    {"SER_PAVI", TFieldType::ftInteger, 0, false, "Serie Pavik"},
                    {"SUB_PAVI", TFieldType::ftInteger, 0, false, "SubSerie Pavik"},
                    {"DEP_PAVI", TFieldType::ftInteger, 0, false, "Deependencia Pavik"},
                    {"CON_PAVI", TFieldType::ftInteger, 0, false, "Continente Pavik"},
                    {"PAI_PAVI", TFieldType::ftInteger, 0, false, "Pais Pavik"},
                    {"DTO_PAVI", TFieldType::ftInteger, 0, false, "Dpto Pavik"},
                    {"MPI_PAVI", TFieldType::ftInteger, 0, false, "Municipio Pavik"},
                    {"COD_USUA", TFieldType::ftFixedChar, 8, false, "Usuario Interface"},
                    {"NOM_FILE", TFieldType::ftString, 100, false, "Archivo Original"},
                    {"FEC_TRAN", TFieldType::ftDateTime, 0, false, "Fecha Transacción"},
                });
  // The query computes this column with a CAST, so its value is not the stored one and cannot
  // simply be written back. The field is closed to edits by itself, apart from the read-only state
  // of the whole dataset.
  ds.FieldByName(QStringLiteral("IDE_DOCU"))->ReadOnly = true;
  ds.SetReadOnly(true);
}

void TDtmGnLgpav::CrearGnWebse() {
  SClntDtStGnWebse = new SClientDataSet(this);
  SClientDataSet& ds = *SClntDtStGnWebse;
  ds.setObjectName(QStringLiteral("SClntDtStGnWebse"));
  ds.SetProviderName(QStringLiteral("SPrvdrGnWebse"));
  ds.SetSMainTable(QStringLiteral("GN_WEBSE"));
  ds.SetCommandText(SqlGnWebse());
  // The names are those marked with a colon in SqlGnWebse. Only the types are set here, smallint
  // for the company and text for the service type; the values have to be supplied before the query
  // runs.
  ds.ParamByName(QStringLiteral("P_COD_EMPR")).SetDataType(TFieldType::ftSmallint);
  ds.ParamByName(QStringLiteral("P_TIP_SERV")).SetDataType(TFieldType::ftString);
  AddFields(ds, {
                    {"ACT_USUA", TFieldType::ftFixedChar, 8, false, nullptr},
                    {"ACT_HORA", TFieldType::ftDateTime, 0, false, nullptr},
                    {"ACT_ESTA", TFieldType::ftFixedChar, 1, false, nullptr},
                    {"COD_EMPR", TFieldType::ftSmallint, 0, false, nullptr},
                    {"TIP_SERV", TFieldType::ftFixedChar, 1, false, nullptr},
                    {"WES_WSDL", TFieldType::ftFixedChar, 100, false, nullptr},
                    {"WES_URLU", TFieldType::ftString, 255, false, nullptr},
                    {"WES_SERV", TFieldType::ftFixedChar, 100, false, nullptr},
                    {"WES_PEUR", TFieldType::ftFixedChar, 100, false, nullptr},
                    {"BDE_SERV", TFieldType::ftString, 50, false, nullptr},
                    {"BDE_NOBD", TFieldType::ftString, 20, false, nullptr},
                    {"BDE_USER", TFieldType::ftString, 20, false, nullptr},
                    {"BDE_MOTO", TFieldType::ftFixedChar, 1, false, nullptr},
                    {"CAS_CONT", TFieldType::ftInteger, 0, false, nullptr},
                    {"EMP_CODA", TFieldType::ftString, 32, false, nullptr},
                    {"MAN_CONT", TFieldType::ftFixedChar, 1, false, nullptr},
                    {"MAN_PROX", TFieldType::ftFixedChar, 1, false, nullptr},
                    {"RUT_CONT", TFieldType::ftString, 255, false, nullptr},
                    {"DIR_PROX", TFieldType::ftString, 255, false, nullptr},
                });
}

void TDtmGnLgpav::SetConexion(TDCOMConnection* connection) {
  // Both pointers are filled in the constructor, so they need no null check here.
  SClntDtStGnLgpav->SetRemoteServer(connection);
  SClntDtStGnWebse->SetRemoteServer(connection);
}
