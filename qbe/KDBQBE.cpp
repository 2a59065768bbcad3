/*
 * A tool button that narrows a dataset by adding criteria to its SQL and opening it again.
 * ArmarCampos lists the searchable fields, relying on AnalizarTexto for how columns must be
 * qualified, while FSQLOrig keeps the base SQL. Click runs the dialog and hands its text to
 * Kquery, or to KqueryJoin when a personnel filter is active. Both start again from FSQLOrig, so
 * the criteria of successive runs do not pile up. The field list and the base must be taken before
 * a query runs; Click does so itself if Inicializar has not.
 */
#include "qbe/KDBQBE.h"

#include <QRegularExpression>

#include "controls/BitmapResources.h"
#include "data/SqlTextReader.h"
#include "platform/Application.h"
#include "platform/BusyCursor.h"
#include "platform/db/TClientDataSet.h"
#include "qbe/CompanyCode.h"
#include "qbe/CriteriaText.h"
#include "qbe/UGNDLG.h"
#include "rtl/Exceptions.h"
#include "rtl/StringUtils.h"

using namespace brivel::qbe;
using brivel::ReadSqlText;
using brivel::SelectItemExpression;
using brivel::SqlTable;
using brivel::SqlText;

namespace {

// Limit in characters for column expressions, labels and the table name; left() cuts what is
// longer.
constexpr int kShortString = 255;

// The letter decides how CriterionTerm writes a value: "S" quoted with like, "D" as a date, "I"
// without quotes. Types not named here fall to "I".
QString Descriptor(TFieldType type) {
  switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftMemo:  // memo texts are searched like any text: quoted, with the text operators
      return QStringLiteral("S");
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
      return QStringLiteral("D");
    default:
      return QStringLiteral("I");
  }
}

// Columns whose personnel criterion is a text pattern.
bool IsPatternColumn(const QString& column) {
  static const QStringList columns{"COD_CARG", "TIP_CONT", "TIP_SALA", "FOR_PAGO", "IDE_ARBO", "NOM_EMPL",
                                   "APE_EMPL", "TIP_DOCU", "COD_INTE", "SEX_EMPL", "NAC_IONA", "EST_CIVI"};
  return columns.contains(column.toUpper());
}

// Ties a position in TFiltrosPersonal to its column. Rows are looked up through criterio, so their
// order here sets only the order of the conditions.
struct PersonalColumn {
  TCriterioPersonal criterio;
  const char* column;
};

// Must cover the same 20 criteria that AlgunContrato tests: one absent here could switch the join
// on without adding its condition. Note that cpFecCont filters on FEC_INGR.
constexpr PersonalColumn kContractColumns[] = {
    {cpCodCarg, "COD_CARG"}, {cpCodCcos, "COD_CCOS"}, {cpCodCenp, "COD_CENP"}, {cpCodArea, "COD_AREA"},
    {cpCodGpro, "COD_GPRO"}, {cpCodTnom, "COD_TNOM"}, {cpTipCont, "TIP_CONT"}, {cpTipSala, "TIP_SALA"},
    {cpForPago, "FOR_PAGO"}, {cpCodArbo, "COD_ARBO"}, {cpIdeArbo, "IDE_ARBO"}, {cpCodNiv1, "COD_NIV1"},
    {cpCodNiv2, "COD_NIV2"}, {cpCodNiv3, "COD_NIV3"}, {cpCodNiv4, "COD_NIV4"}, {cpCodNiv5, "COD_NIV5"},
    {cpCodNiv6, "COD_NIV6"}, {cpCodNiv7, "COD_NIV7"}, {cpRmtNive, "RMT_NIVE"}, {cpFecCont, "FEC_INGR"},
};

// The counterpart for AlgunEmpleado, covering the 8 criteria after the contract ones.
constexpr PersonalColumn kEmployeeColumns[] = {
    {cpNomEmpl, "NOM_EMPL"}, {cpApeEmpl, "APE_EMPL"}, {cpTipDocu, "TIP_DOCU"}, {cpCodInte, "COD_INTE"},
    {cpSexEmpl, "SEX_EMPL"}, {cpNaciona, "NAC_IONA"}, {cpFecNaci, "FEC_NACI"}, {cpEstCivi, "EST_CIVI"},
};

}  // namespace

TKSDBQbe::TKSDBQbe(QWidget* owner) : QToolButton(owner) {
  resize(28, 28);
  setAutoRaise(true);
  setIcon(brivel::BitmapIcon(QStringLiteral("QBE")));
  setToolTip(QStringLiteral("Query By Example"));
  // A refused query reaches the application's error handling, not the event loop.
  connect(this, &QToolButton::clicked, this, [this] { Application().Run([this] { Click(); }); });
}

TKSDBQbe::~TKSDBQbe() = default;

// Stores the pointer only. The field list and the base SQL are read from the dataset in
// Inicializar or on the first Click.
void TKSDBQbe::SetDataset(TClientDataSet* value) {
  if (FDataSet != value) FDataSet = value;
}

// Looks for the name inside the expression, so a qualified "C.NRO_CONT" counts too. KqueryJoin
// chooses the shape of its query by this answer.
bool TKSDBQbe::HayCampoNroCont() const {
  for (const auto& campo : gArCampos)
    if (rtl::ContainsText(campo->Campo, QStringLiteral("NRO_CONT"))) return true;
  return false;
}

void TKSDBQbe::Inicializar(bool auditor) {
  FAuditor = auditor;
  // AnalizarTexto only ever raises these two flags, so they must be lowered before a new analysis.
  FExJoin = false;
  FExAlias = false;
  ArmarCampos();
  // Taken while the command still holds the plain base; Kquery and KqueryJoin later overwrite the
  // dataset's command text.
  FSQLOrig = QStringList{FDataSet ? FDataSet->CommandText() : QString()};
  FInicializo = true;
}

void TKSDBQbe::AnalizarSQL() {
  if (FDataSet) AnalizarTexto(FDataSet->CommandText());
}

void TKSDBQbe::AnalizarTexto(const QString& text) {
  GStTabEmpr.clear();
  const SqlText sql = ReadSqlText(text);
  FBoBiEmple = FBoNmContr = false;
  for (const SqlTable& table : sql.tables) {
    // The last part of the name is compared, so a table written with its schema, as in
    // dbo.BI_EMPLE, is recognised.
    FBoBiEmple = FBoBiEmple || rtl::SameText(table.name.section(u'.', -1), QStringLiteral("BI_EMPLE"));
    FBoNmContr = FBoNmContr || rtl::SameText(table.name.section(u'.', -1), QStringLiteral("NM_CONTR"));
  }
  if (sql.severalTables) FExJoin = true;
  if (!sql.alias.isEmpty()) FExAlias = true;
  GStTabEmpr = sql.Qualifier();
  // With a single table ArmarCampos needs just the alias or the bare field name, so the select
  // items are not taken apart.
  if (!FExJoin) return;
  // One entry per select item: the expression a criterion may name (without its column alias).
  FCampos.clear();
  FCamposPorNombre.clear();
  FEstrellas.clear();
  FTablasEstrella.clear();
  for (const QString& item : sql.selectItems) {
    const QString expresion = SelectItemExpression(item);
    FCampos << expresion;
    if (expresion == u'*' || expresion.endsWith(QLatin1String(".*"))) {
      // "E.*" loses two characters and leaves "E"; a bare "*" loses one and leaves an empty
      // qualifier, which below stands for every named table.
      const QString qualifier = expresion.chopped(expresion.size() > 1 ? 2 : 1);
      FEstrellas << qualifier;
      for (const SqlTable& table : sql.tables)
        if (!table.name.isEmpty() && (qualifier.isEmpty() || rtl::SameText(table.Qualifier(), qualifier)))
          FTablasEstrella.append({table.Qualifier(), table.name});
      continue;
    }
    // What follows the expression is the column alias: "E.NOM_EMPL AS NOMBRE" leaves "AS NOMBRE"
    // and then "NOMBRE". Without an alias the name is the part after the last point, here
    // NOM_EMPL.
    QString nombre = expresion.size() < item.trimmed().size() ? item.trimmed().mid(expresion.size()).trimmed()
                                                              : expresion.section(u'.', -1);
    if (nombre.startsWith(QLatin1String("AS "), Qt::CaseInsensitive)) nombre = nombre.mid(3).trimmed();
    nombre.remove(u'"');
    FCamposPorNombre.insert(nombre.toUpper(), expresion);
  }
}

// Finds the SQL expression behind a dataset field of a join. Without a star in the select list it
// goes by position; a star stands for an unknown number of fields, so positions no longer match
// and the name is used.
QString TKSDBQbe::ExpresionDeCampo(int index, const QString& nombre) const {
  if (FEstrellas.isEmpty()) {
    // Such SQL must name one select item per field, in field order.
    if (index >= FCampos.size())
      throw rtl::Exception(QStringLiteral("Índice de lista fuera de límites (%1)").arg(index));
    return FCampos.at(index);
  }
  // Items written out in the select list win over columns that a star brings.
  if (const auto named = FCamposPorNombre.constFind(nombre.toUpper()); named != FCamposPorNombre.cend())
    return *named;
  // A field a star brings: the qualifier of the first of the star's tables that has the column.
  for (const auto& [qualifier, tabla] : FTablasEstrella)
    if (ColumnasDe(tabla).contains(nombre.toUpper())) return qualifier + u'.' + nombre;
  // No table is known to hold the field, so it stays unqualified.
  return nombre;
}

// Asks the server once per table and keeps the upper-case names in FColumnasTabla; later calls
// read from there. Without a remote server an empty list is stored. If Open throws, nothing is
// stored and the next call asks again.
const QStringList& TKSDBQbe::ColumnasDe(const QString& tabla) const {
  const QString key = tabla.toUpper();
  if (const auto known = FColumnasTabla.constFind(key); known != FColumnasTabla.cend()) return *known;
  QStringList columnas;
  if (FDataSet && FDataSet->RemoteServer()) {
    TClientDataSet probe;
    probe.SetRemoteServer(FDataSet->RemoteServer());
    probe.SetProviderName(FDataSet->ProviderName());
    // The condition is false for every row, so the answer carries the columns and no data. A
    // separate dataset is used to leave FDataSet as it is.
    probe.SetCommandText(QStringLiteral("SELECT * FROM ") + tabla + QStringLiteral(" WHERE 1 = 0"));
    probe.Open();
    for (int i = 0; i < probe.FieldCount(); ++i) columnas << probe.Fields()[i]->FieldName().toUpper();
  }
  return *FColumnasTabla.insert(key, columnas);
}

void TKSDBQbe::ArmarCampos() {
  const QString casCont = QStringLiteral("CAS_CONT");
  // The anchored pattern matches whole entries only, so a longer name that contains CAS_CONT is
  // not taken for it.
  const int excluded = FCamposExcluir.indexOf(QRegularExpression(QRegularExpression::anchoredPattern(casCont),
                                                                 QRegularExpression::CaseInsensitiveOption));
  const TField* casField = FDataSet ? FDataSet->FindField(casCont) : nullptr;
  // CAS_CONT is offered only while the dataset has it as a visible field. The exclusion list is
  // adjusted both ways, so repeated calls neither duplicate the entry nor leave an old one behind.
  if (casField && casField->Visible) {
    if (excluded >= 0) FCamposExcluir.removeAt(excluded);
  } else if (excluded < 0) {
    FCamposExcluir << casCont;
  }
  // With FRefrescar, Kquery has already analysed the base; the dataset's command by then also
  // carries the company condition and the criteria.
  if (!FRefrescar) AnalizarSQL();

  gArCampos.clear();
  if (FDataSet) {
    const TFields& fields = FDataSet->Fields();
    for (int i = 0; i < fields.Count(); ++i) {
      const TField& field = *fields[i];
      const QString name = field.FieldName().toUpper();
      // The company is normally filtered through CondicionEmpresa and not offered as a criterion.
      if (name == QLatin1String("COD_EMPR") && !FRefrescar) continue;
      // Calculated and lookup fields are filled on the client, so the SQL has no column of theirs
      // to compare.
      if (field.FieldKind() == TFieldKind::fkCalculated || field.FieldKind() == TFieldKind::fkLookup)
        continue;
      if (FCamposExcluir.contains(field.FieldName().trimmed(), Qt::CaseInsensitive)) continue;
      if (!FAuditor && (name == QLatin1String("ACT_USUA") || name == QLatin1String("ACT_HORA") ||
                        name == QLatin1String("ACT_ESTA")))
        continue;
      auto campo = std::make_unique<TCampoQBE>();
      if (FExJoin) {
        // The index counts the skipped fields as well, because ExpresionDeCampo matches it with
        // the position in the select list.
        campo->Campo = ExpresionDeCampo(i, field.FieldName()).left(kShortString);
      } else if (FExAlias) {
        campo->Campo = (GStTabEmpr + u'.' + field.FieldName()).left(kShortString);
      } else {
        campo->Campo = field.FieldName().left(kShortString);
      }
      campo->Tipo = Descriptor(field.DataType());
      // Both date types share the letter "D"; this flag makes a day cover all its hours in a
      // date-time column.
      campo->FechaHora = field.DataType() == TFieldType::ftDateTime;
      campo->Descripcion = field.DisplayLabel().left(kShortString);
      gArCampos.push_back(std::move(campo));
    }
  }
  gSiCantCampos = static_cast<int>(gArCampos.size());
}

// Needs a dataset with its command text set. A database error is raised again with the failing SQL
// added and kept in FMensajeError; other exceptions pass unchanged.
void TKSDBQbe::OpenChecked() {
  try {
    FDataSet->Open();
  } catch (const rtl::EDatabaseError& error) {
    FMensajeError = error.Message() + u'\r' + QStringLiteral("Criterio de Busqueda :") + u'\r' +
                    FDataSet->CommandText().trimmed();
    throw rtl::Exception(FMensajeError);
  }
}

// Returns an empty text when no single company is set. With connector " WHERE ", code 3 and alias
// E it gives " WHERE E.COD_EMPR = 3". The code is spliced in as text, so CheckedCompany must
// accept it first.
QString TKSDBQbe::CondicionEmpresa(const QString& connector) const {
  if (!CompanyRestricted(FCodEmpr)) return {};
  const QString code = CheckedCompany(FCodEmpr);
  return (connector + CompanyColumn((FExJoin || FExAlias) ? GStTabEmpr : QString()) + QStringLiteral(" = ") +
          code)
      .toUpper();
}

// Runs the base SQL with the company condition and then the criteria text, in that order, since
// the company condition may be what opens the WHERE clause.
void TKSDBQbe::Kquery(const QString& pStConsulta) {
  if (!FDataSet) return;
  brivel::BusyCursor busy;
  FDataSet->Close();
  const QString base = FSQLOrig.join(u'\n');
  // Must come before CondicionEmpresa, which reads the qualifier and the flags set by this
  // analysis.
  if (FRefrescar) AnalizarTexto(base);
  // FTag 0 requires a base without a WHERE clause; with another value the base must already have
  // one for the AND to continue.
  const QString condicion = CondicionEmpresa(FTag == 0 ? QStringLiteral(" WHERE ") : QStringLiteral(" AND "));
  FDataSet->SetCommandText(base.trimmed() + condicion + pStConsulta);
  // Called after the new text is set and before the dataset opens, so the handler can fill the
  // parameters of this very command.
  if (OnSetupParametros) OnSetupParametros();
  OpenChecked();
  // The list is built after opening, when the dataset has its fields, and only if it is still
  // empty.
  if (FRefrescar && gArCampos.empty()) ArmarCampos();
}

// Appends one personnel condition to pJoin, always led by " AND ". The form depends on the column
// and on the value's first character.
void TKSDBQbe::AgregarCriterio(const QString& tabla, QString& pJoin, const QString& columna,
                               const QString& valor) {
  // An empty criterion sets no limit, so callers can pass their whole column table.
  if (valor.isEmpty()) return;
  const QString column = tabla + u'.' + columna;
  // Both sides are put in upper case, so the pattern finds its text whatever the case of the
  // stored value.
  if (IsPatternColumn(columna)) {
    pJoin += QStringLiteral(" AND ") + QStringLiteral("(UPPER (") + column +
             QStringLiteral(") LIKE UPPER (") + rtl::QuotedStr(valor) + QStringLiteral("))");
  } else if (!brivel::qbe::StartsWithDigit(valor)) {
    // An operator expression the user wrote: a comparison, an IN list, IS NULL.
    pJoin += QStringLiteral(" AND ") + u'(' + column + u' ' + valor + u')';
  } else if (rtl::SameText(columna, QStringLiteral("FEC_INGR"))) {
    pJoin += QStringLiteral(" AND ") + u'(' + column + u'=' + valor + u')';
  } else {
    // A plain value is an equality: "10" for COD_CCOS adds " AND (NM_CONTR.COD_CCOS='10')".
    pJoin += QStringLiteral(" AND ") + u'(' + column + u'=' + rtl::QuotedStr(valor) + u')';
  }
}

// Rebuilds the query with NM_CONTR and BI_EMPLE joined in as the filters require. The text grows
// in pieces: f is the FROM part, rest what followed it in the base, e the company condition and j
// the join and personnel conditions.
void TKSDBQbe::KqueryJoin(const QString& pStConsulta) {
  if (!FDataSet) return;
  brivel::BusyCursor busy;
  gStDriver = QStringLiteral("MSSQL");
  FDataSet->Close();
  const QString base = FSQLOrig.join(u'\n');
  const SqlText sql = ReadSqlText(base);
  // The base from its FROM on; any WHERE, grouping or ordering stays with it.
  QString f = QStringLiteral("FROM ") + sql.from;
  QString rest = sql.hasWhere ? QStringLiteral(" WHERE ") + sql.where : QString();
  if (!sql.groupBy.isEmpty()) rest += QStringLiteral(" GROUP BY ") + sql.groupBy;
  if (!sql.having.isEmpty()) rest += QStringLiteral(" HAVING ") + sql.having;
  if (!sql.orderBy.isEmpty()) rest += QStringLiteral(" ORDER BY ") + sql.orderBy;
  QString j;
  // Refreshes GStTabEmpr, which the company condition and the join conditions below use as their
  // qualifier.
  if (FRefrescar) AnalizarTexto(base);

  QString e;
  if (CompanyRestricted(FCodEmpr)) {
    const QString code = CheckedCompany(FCodEmpr);
    e = (FTag == 0 ? QStringLiteral(" WHERE ") + GStTabEmpr + QStringLiteral(".COD_EMPR =") + code
                   : QStringLiteral(" AND ") + GStTabEmpr + QStringLiteral(".COD_EMPR = ") + code)
            .toUpper();
  }
  auto qualifier = [this, &sql] { return GStTabEmpr.trimmed().isEmpty() ? sql.mainTable : GStTabEmpr; };
  // Tells whether the base already reads a table, which keeps it from being added to the FROM part
  // a second time.
  auto names = [&sql](const char* table) {
    for (const SqlTable& t : sql.tables)
      if (rtl::SameText(t.name.section(u'.', -1), QLatin1String(table))) return true;
    return false;
  };
  QString t = qualifier();
  const bool nroCont = HayCampoNroCont();

  // Status letters alone are enough to need the join, because they are compared with
  // NM_CONTR.IND_ACTI.
  if ((FFiltros.FiltroAdicionalContr && FFiltros.AlgunContrato()) || !FFiltros.ValorIndicador.isEmpty()) {
    if (!names("NM_CONTR")) f += QStringLiteral(", NM_CONTR");
    t = qualifier();
    j += QStringLiteral(" AND ");
    j += u' ' + t + QStringLiteral(".COD_EMPR = NM_CONTR.COD_EMPR AND");
    // With a contract number among the fields a row is matched to its own contract; without one,
    // to every contract of the employee.
    if (nroCont) {
      j += u' ' + t + QStringLiteral(".COD_EMPL = NM_CONTR.COD_EMPL AND");
      j += u' ' + t + QStringLiteral(".NRO_CONT = NM_CONTR.NRO_CONT");
    } else {
      j += u' ' + t + QStringLiteral(".COD_EMPL = NM_CONTR.COD_EMPL");
    }
    for (const PersonalColumn& c : kContractColumns)
      AgregarCriterio(QStringLiteral("NM_CONTR"), j, QString::fromLatin1(c.column), FFiltros[c.criterio]);
    if (!FFiltros.ValorIndicador.isEmpty()) {
      QString list = QStringLiteral("(");
      // Walks a fixed list of letters, so the stored order and repeats do not matter: "PA" gives
      // ('A','P'). The size test sees the opening parenthesis alone before the first letter and so
      // writes no comma there.
      for (const QChar letter : QStringLiteral("AIPJB")) {
        if (!FFiltros.ValorIndicador.contains(letter)) continue;
        if (list.size() > 1) list += u',';
        list += u'\'' + QString(letter) + u'\'';
      }
      list += u')';
      j += QStringLiteral(" AND NM_CONTR.IND_ACTI in ") + list;
    }
  }
  if (FFiltros.FiltroAdicionalEmple && FFiltros.AlgunEmpleado()) {
    if (!names("BI_EMPLE")) f += QStringLiteral(", BI_EMPLE");
    t = qualifier();
    j += QStringLiteral(" AND ");
    j += u' ' + t + QStringLiteral(".COD_EMPR = BI_EMPLE.COD_EMPR AND");
    j += u' ' + t + QStringLiteral(".COD_EMPL = BI_EMPLE.COD_EMPL");
    for (const PersonalColumn& c : kEmployeeColumns)
      AgregarCriterio(QStringLiteral("BI_EMPLE"), j, QString::fromLatin1(c.column), FFiltros[c.criterio]);
  }

  // Without a company condition nothing opens the WHERE clause: the joins' first AND does.
  if (e.isEmpty() && !sql.hasWhere && j.startsWith(QLatin1String(" AND ")))
    j = QStringLiteral(" WHERE ") + j.mid(5);

  // The base's own select list is replaced: whole rows of the main table, or just the distinct
  // employee codes for the subquery.
  const QString head = nroCont ? QStringLiteral("SELECT ") + t + QStringLiteral(".*")
                               : QStringLiteral("SELECT DISTINCT ") + t + QStringLiteral(".COD_EMPL");
  const QString inner = (head + u' ' + f + rest + u' ' + e + u' ' + j).trimmed();
  QString text;
  if (nroCont) {
    text = inner + u' ' + pStConsulta;
  } else {
    // One row per employee: the joins live in a subquery so contracts do not multiply rows.
    // The outer query needs its own WHERE when the company condition does not bring one.
    QString outer;
    // Each branch leaves a text ready for the IN condition. When e is " AND E.COD_EMPR = 3",
    // mid(5) drops the leading " AND " and the result is " WHERE E.COD_EMPR = 3 AND ".
    if (e.startsWith(QLatin1String(" WHERE ")))
      outer = e + u' ' + QStringLiteral("AND ");
    else if (e.isEmpty())
      outer = QStringLiteral(" WHERE ");
    else
      outer = QStringLiteral(" WHERE ") + e.mid(5) + QStringLiteral(" AND ");
    // The IN list compares employee codes alone, so the outer query repeats the company condition;
    // otherwise the same code in another company would match too.
    text = QStringLiteral("SELECT ") + t + QStringLiteral(".* ") + u' ' + QStringLiteral("FROM ") +
           sql.mainTable + u' ' + t + u' ' + outer + t + QStringLiteral(".COD_EMPL IN ( ") + inner +
           QStringLiteral(") ") + pStConsulta;
  }
  FDataSet->SetCommandText(text);
  if (OnSetupParametros) OnSetupParametros();
  OpenChecked();
}

// OnClick runs first, so a handler can still set up the button before its state is read.
void TKSDBQbe::Click() {
  if (OnClick) OnClick();
  // Covers a button used without Inicializar. The base is saved once, before any criteria have
  // been added to the command.
  if (!FInicializo) {
    ArmarCampos();
    FSQLOrig = QStringList{FDataSet ? FDataSet->CommandText() : QString()};
    FInicializo = true;
  }
  // True when nothing ahead of the criteria opens a WHERE clause. With FTag 0 and code "3" it is
  // false, because CondicionEmpresa writes the WHERE and the criteria must go on with "and".
  const bool clauswhere = (FCodEmpr.isEmpty() || FCodEmpr == QLatin1String("0")) && FTag == 0;
  FStTabla = GStTabEmpr.left(kShortString);
  QString sql;
  const bool accepted = FDialogo ? FDialogo(*this, sql, clauswhere) : EjecutarDialogo(clauswhere, sql);
  if (!accepted) return;
  // Tested after the dialog, since the filters may change during its run.
  if (FFiltros.FiltroAdicionalContr || FFiltros.FiltroAdicionalEmple || !FFiltros.ValorIndicador.isEmpty())
    KqueryJoin(sql);
  else
    Kquery(sql);
}

QWidget* TKSDBQbe::OwnerForm() const {
  if (FOwnerForm) return FOwnerForm;
  // Embedded in a host, the top-level window is the host's: look for the screen's own form.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (w->inherits("TFrmCliAncestro")) return w;
  // Null when the button is itself the top-level window, as it cannot be the form that owns the
  // dialog.
  return window() != this ? window() : nullptr;
}

// The dialog exists for this one call, while FFiltros belongs to the button, so the personnel
// criteria are still there on the next run.
bool TKSDBQbe::EjecutarDialogo(bool clauswhere, QString& sql) {
  const auto dialogo = std::make_unique<TKQBE>(OwnerForm());
  return dialogo->FboGn_LlamarQBE(FBoBiEmple, FBoNmContr, FFormatoFecha, FPregTodo, FRestringir, sql,
                                  clauswhere, gSiCantCampos, gArCampos, FFiltros, FStTabla, FPermiteFiltro);
}
