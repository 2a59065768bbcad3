/*
 * Resolves a tree node to its chain of ancestors and writes their names and codes into a data
 * set's row. A request first checks the cache, then climbs the loaded tree view through the parent
 * identifiers, and finally queries the database one level at a time; a path that is found goes
 * into the cache. Both climbs start at the node's own level and work down to level 1, filling
 * arrays indexed by level. Pending application events are processed during a load, so other code
 * may run in the middle of one.
 */
#include "controls/DGnArbol.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "data/USClientDataSet.h"
#include "platform/Application.h"
#include "platform/db/TDataSet.h"

namespace {

SClientDataSet* Consulta(QObject* owner, const char* name, const QStringList& sql) {
  auto* query = new SClientDataSet(owner);
  query->setObjectName(QString::fromLatin1(name));
  query->SetProviderName(QStringLiteral("DtsPTemporal"));
  query->SetSQL(sql);
  return query;
}

// An item without stored data yields a TNodoArbol of zeros; its level 0 is then rejected by
// DesdeArbol.
TNodoArbol DatosDe(const QTreeWidgetItem* item) {
  return item->data(0, Qt::UserRole).value<TNodoArbol>();
}

// Takes what follows the first closing bracket, so "[0102] Ventas" gives "Ventas". A caption
// without a bracket is used whole.
QString NombreDe(const QTreeWidgetItem* item) {
  const QString caption = item->text(0);
  const int end = caption.indexOf(u']');
  return (end < 0 ? caption : caption.mid(end + 1)).trimmed();
}

// Code widths of levels 2 to 7 in the code text.
constexpr int kAnchos[8] = {0, 0, 2, 3, 2, 2, 3, 3};

}  // namespace

// The queries are only defined here; none is opened. QryNiveles returns the row of one node
// together with its name, and its parent column leads to the next query.
TDtmGnArbol::TDtmGnArbol(QObject* owner) : QObject(owner) {
  setObjectName(QStringLiteral("DtmGnArbol"));
  QryNiveles = Consulta(
      this, "QryNiveles",
      {QStringLiteral("SELECT DISTINCT AN.RMT_ANIV, AN.RMT_ANTE, AN.NUM_NIVE, AN.COD_NIVE,"),
       QStringLiteral("AN.IDE_NIVE, NV.NOM_NIVE"), QStringLiteral("FROM GN_ANIVE AN, GN_NIVEL NV"),
       QStringLiteral("WHERE (AN.COD_EMPR = NV.COD_EMPR)"), QStringLiteral("AND (AN.COD_ARBO = NV.COD_ARBO)"),
       QStringLiteral("AND (AN.IDE_ARBO = NV.IDE_ARBO)"), QStringLiteral("AND (AN.NUM_NIVE = NV.NUM_NIVE)"),
       QStringLiteral("AND (AN.COD_NIVE = NV.COD_NIVE)"), QStringLiteral("AND (AN.IDE_NIVE = NV.IDE_NIVE)"),
       QStringLiteral("AND (AN.COD_EMPR = :PSM_COD_EMPR)"),
       QStringLiteral("AND (AN.RMT_ANIV = :PIN_RMT_ANIV)"),
       QStringLiteral("ORDER BY AN.NUM_NIVE, AN.COD_NIVE")});
  QryNiveles->ParamByName(QStringLiteral("PSM_COD_EMPR")).SetDataType(TFieldType::ftSmallint);
  QryNiveles->ParamByName(QStringLiteral("PIN_RMT_ANIV")).SetDataType(TFieldType::ftInteger);
  QryGnArbol =
      Consulta(this, "QryGnArbol",
               {QStringLiteral("SELECT COD_EMPR, COD_ARBO, IDE_ARBO, NOM_ARBO, CAN_NIVE, CAP_FIJA"),
                QStringLiteral("FROM GN_ARBOL"), QStringLiteral("WHERE (COD_EMPR = :PSM_COD_EMPR)")});
  QryGnAnive =
      Consulta(this, "QryGnAnive",
               {QStringLiteral(
                    "SELECT RMT_ANIV, RMT_ANTE, COD_EMPR, COD_ARBO, IDE_ARBO, NUM_NIVE, COD_NIVE, IDE_NIVE"),
                QStringLiteral("FROM GN_ANIVE"), QStringLiteral("WHERE (RMT_ANTE = :PIN_RMT_ANTE)")});
}

TDtmGnArbol::~TDtmGnArbol() = default;

// With length 3, "7" padded on side "D" with '0' becomes "007", and "1234" cut on side "D" becomes
// "123". Any side other than "I" is treated as "D".
QString TDtmGnArbol::FormatearTexto(int length, const QString& text, const QString& padSide, QChar pad,
                                    const QString& cutSide) {
  if (text.size() == length) return text;
  if (text.size() > length) return cutSide == QLatin1String("I") ? text.right(length) : text.left(length);
  const QString fill(length - text.size(), pad);
  return padSide == QLatin1String("I") ? text + fill : fill + text;
}

// Codes 1, 12 and 3 at levels 2 to 4, with nothing below, give "01", "012", "03", "00", "000",
// "000", joined as "010120300000000". Levels the path doesn't reach hold 0 and so appear as zeros.
QString TDtmGnArbol::CodigosDeNivel(const TNiveles& path) {
  QString codes;
  for (int level = 2; level <= kNiveles; ++level)
    codes += FormatearTexto(kAnchos[level], QString::number(path.COD_NIVE[level]), QStringLiteral("D"), u'0',
                            QStringLiteral("D"));
  return codes;
}

// The pointer refers to an element of a std::map, which later insertions don't move, so it stays
// valid while the module keeps its cache.
const TNiveles* TDtmGnArbol::Niveles(int node) const {
  if (!FCache) return nullptr;
  const auto found = FCache->find(node);
  return found == FCache->end() ? nullptr : &found->second;
}

QTreeWidgetItem* TDtmGnArbol::BuscarNodoArbol(int node) const {
  if (!TreeView) return nullptr;
  for (QTreeWidgetItemIterator it(TreeView); *it; ++it) {
    if (DatosDe(*it).RMT_ANIV == node) return *it;
  }
  return nullptr;
}

// Tries the level's dictionary first, because the fallback visits the tree's items one by one. An
// out-of-range level goes straight to that walk.
QTreeWidgetItem* TDtmGnArbol::Nodo(int node, int level) const {
  if (level >= 1 && level <= kNiveles && NodosPorNivel[level]) {
    if (QTreeWidgetItem* item = NodosPorNivel[level]->value(node)) return item;
  }
  return BuscarNodoArbol(node);
}

std::optional<TNiveles> TDtmGnArbol::DesdeArbol(int node) const {
  if (!TreeView) return std::nullopt;
  QTreeWidgetItem* item = nullptr;
  // The node's level isn't known yet, so each dictionary present is tried until one has the item.
  for (int level = 1; level <= kNiveles && !item; ++level) {
    if (NodosPorNivel[level]) item = NodosPorNivel[level]->value(node);
  }
  if (!item) item = BuscarNodoArbol(node);
  if (!item) return std::nullopt;
  const TNodoArbol first = DatosDe(item);
  // The level is used as an array index below, so anything outside 1 to 7 must be turned away
  // here.
  if (first.NUM_NIVE < 1 || first.NUM_NIVE > kNiveles) return std::nullopt;
  TNiveles path;
  path.RMT_ANIV = first.RMT_ANIV;
  path.NUM_NIVE = static_cast<short>(first.NUM_NIVE);
  for (int level = path.NUM_NIVE; level >= 1 && item; --level) {
    const TNodoArbol data = DatosDe(item);
    path.RMT_ANTE[level] = data.RMT_ANTE;
    path.COD_NIVE[level] = data.COD_NIVE;
    path.NOM_NIVE[level] = NombreDe(item);
    // The parent lies one level up: a level 3 item whose RMT_ANTE is 40 is followed by a search
    // for node 40 at level 2. Level 1 ends the climb.
    item = level > 1 ? Nodo(data.RMT_ANTE, level - 1) : nullptr;
  }
  return path;
}

// The query is closed before its parameters change so that Open() runs it for the new node. A
// false result means no row was found; the caller closes the query.
bool TDtmGnArbol::AbrirNiveles(int company, int node) {
  QryNiveles->Close();
  QryNiveles->ParamByName(QStringLiteral("PSM_COD_EMPR")).SetValue(company);
  QryNiveles->ParamByName(QStringLiteral("PIN_RMT_ANIV")).SetValue(node);
  QryNiveles->Open();
  Application().ProcessMessages();
  return !QryNiveles->IsEmpty();
}

std::optional<TNiveles> TDtmGnArbol::DesdeBase(TCustomRemoteServer* connection, int company, int node) {
  if (connection) QryNiveles->SetRemoteServer(connection);
  if (!AbrirNiveles(company, node)) {
    QryNiveles->Close();
    return std::nullopt;
  }
  // Reads the current row at the moment of the call, so each pass of the loop below sees the row
  // of the level just opened.
  auto value = [this](const char* name) { return QryNiveles->FieldByName(QString::fromLatin1(name)); };
  const int level0 = value("NUM_NIVE")->AsInteger();
  if (level0 < 1 || level0 > kNiveles) {
    QryNiveles->Close();
    return std::nullopt;
  }
  TNiveles path;
  path.RMT_ANIV = value("RMT_ANIV")->AsInteger();
  path.NUM_NIVE = static_cast<short>(level0);
  for (int level = level0; level >= 1; --level) {
    path.RMT_ANTE[level] = value("RMT_ANTE")->AsInteger();
    path.COD_NIVE[level] = value("COD_NIVE")->AsInteger();
    path.NOM_NIVE[level] = value("NOM_NIVE")->AsString().trimmed();
    // The parent identifier is stored before this reopens the query, which replaces the row it
    // came from. A node at level 4 takes up to four queries, one per level.
    if (level > 1 && !AbrirNiveles(company, path.RMT_ANTE[level])) break;
  }
  QryNiveles->Close();
  return path;
}

// Does nothing for a node already cached, so each path is looked up once. The database is asked
// only when the tree view gives no path.
void TDtmGnArbol::CargarNiveles(TCustomRemoteServer* connection, int company, int node) {
  if (!FCache) FCache = std::make_unique<std::map<int, TNiveles>>();
  if (FCache->count(node)) return;
  std::optional<TNiveles> path = DesdeArbol(node);
  Application().ProcessMessages();
  if (!path) path = DesdeBase(connection, company, node);
  // emplace leaves an existing entry alone, which matters if an event processed above has already
  // loaded this node; pointers handed out earlier keep their contents.
  if (path) FCache->emplace(node, *path);
}

void TDtmGnArbol::LlenarNombresNiveles(TCustomRemoteServer* connection, TDataSet& dataSet, int node,
                                       int company) {
  TField* first = dataSet.FindField(QStringLiteral("DtfNmbNiv1"));
  // A first name that isn't null means the row was filled before, so it is left as it is.
  if (first && !first->IsNull()) return;
  // Blanks the names first, so a node that can't be resolved ends with empty names.
  for (int level = 1; level <= kNiveles; ++level) {
    if (TField* name = dataSet.FindField(QStringLiteral("DtfNmbNiv%1").arg(level)))
      name->SetAsString(QString());
  }
  const TNiveles* path = Niveles(node);
  if (!path) {
    CargarNiveles(connection, company, node);
    path = Niveles(node);
  }
  if (!path) return;
  for (int level = 1; level <= kNiveles; ++level) {
    TField* name = dataSet.FindField(QStringLiteral("DtfNmbNiv%1").arg(level));
    const TField* code = dataSet.FindField(QStringLiteral("COD_NIV%1").arg(level));
    if (!name) continue;
    // A name is written only when the row's own code for that level matches the path: COD_NIV3 =
    // 12 against 15 in the path leaves the third name empty. A missing or null code counts as no
    // match.
    const bool same = code && !code->IsNull() && code->AsInteger() == path->COD_NIVE[level];
    name->SetAsString(same ? path->NOM_NIVE[level] : QString());
  }
  // The code text comes from the path alone and doesn't depend on the comparisons above.
  if (TField* codes = dataSet.FindField(QStringLiteral("DtfCodNiveles")))
    codes->SetAsString(CodigosDeNivel(*path));
}
