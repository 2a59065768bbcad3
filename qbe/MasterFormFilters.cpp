/*
 * Turns saved queries, an audit-date range and the host's start-up criteria into SQL for a master
 * form's dataset, and runs the small date panel that collects the range. The first two take the
 * same path: build a WHERE text, let SharedHead fit it to the base SQL, then have Reabrir close
 * the dataset, set the text and open it again. The start-up criteria instead extend the dataset's
 * current command text, once per object. CrearControles has to run before the date panel is used,
 * because it creates the edits and the press watcher that the panel handlers share. FAvisando is
 * shared by the focus code, so that one date message does not set off another check.
 */
#include "qbe/MasterFormFilters.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QToolButton>

#include "controls/BitmapResources.h"
#include "data/SqlTextReader.h"
#include "data/USClientDataSet.h"
#include "platform/Application.h"
#include "platform/BusyCursor.h"
#include "qbe/CompanyCode.h"
#include "qbe/KDBQBE.h"
#include "rtl/DateTimeFormat.h"
#include "rtl/Exceptions.h"
#include "rtl/FormatSettings.h"
#include "rtl/NumberFormat.h"
#include "rtl/StringUtils.h"

namespace brivel::qbe {

using brivel::ReadSqlText;
using brivel::SqlText;

namespace {

bool IsStringField(TFieldType type) {
  return type == TFieldType::ftString || type == TFieldType::ftFixedChar || type == TFieldType::ftWideString;
}

bool IsDateField(TFieldType type) {
  return type == TFieldType::ftDate || type == TFieldType::ftDateTime;
}

// Position of `what` in `text` that is not followed by a digit (so "= 1" does not match "= 12").
int IndexOfWhole(const QString& text, const QString& what, int from = 0) {
  // Searching on from at + 1 keeps a rejected hit from hiding a later one: for "= 1" in "A = 12 OR
  // A = 1" the first hit is followed by a digit, and the second is returned.
  for (int at = text.indexOf(what, from); at >= 0; at = text.indexOf(what, at + 1)) {
    const int end = at + static_cast<int>(what.size());
    if (end >= text.size() || !text.at(end).isDigit()) return at;
  }
  return -1;
}

// A WHERE clause that ends in the always-false criterion of an emptied form, without it.
QString WithoutAlwaysFalse(const QString& where) {
  // The first group also matches at the start of the text, so "1 = 0" alone becomes empty, while
  // "A = 2 AND 1=0" becomes "A = 2". The same test anywhere but at the end is kept.
  static const QRegularExpression tail(QStringLiteral("(^|\\s+AND\\s+)1\\s*=\\s*0\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
  QString result = where;
  result.remove(tail);
  return result.trimmed();
}

// While installed on the application: reports where the mouse is pressed on a widget (a press
// that travels up to the parents is reported for each; the place stays the same).
class PressOutside final : public QObject {
 public:
  PressOutside(QObject* parent, std::function<void(QPoint)> onPress)
      : QObject(parent), onPress_(std::move(onPress)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // An application-wide filter also sees events sent to objects that are not widgets, such as
    // windows; those are passed over. Returning false lets the press go on to its target.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType())
      onPress_(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    return false;
  }

 private:
  std::function<void(QPoint)> onPress_;
};

// Accepts a name with at most one qualifier, such as FECHA or M.FECHA. Expressions, blanks and
// A.B.C fail, which matters because the matched text is pasted into ORDER BY.
const QRegularExpression& OrderColumn() {
  static const QRegularExpression column(
      QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$"));
  return column;
}

}  // namespace

QString AliasTablaPrincipal(const QString& commandText, const QString& mainTable) {
  return mainTable.isEmpty() ? QString() : ReadSqlText(commandText).AliasOf(mainTable).toUpper();
}

// Returns the part of the statement that goes before `condition`; the caller joins the two with a
// blank. Exactly one of them may hold the WHERE: when the returned text keeps conditions of the
// base and `condition` has some too, the word is taken out of `condition`. Callers must therefore
// read `condition` only after this call.
QString SharedHead(const QString& base, const QString& company, const QString& alias, QString& condition) {
  const SqlText sql = ReadSqlText(base);
  const bool tail = !sql.groupBy.isEmpty() || !sql.having.isEmpty() || !sql.orderBy.isEmpty();
  // Without a WHERE in the base, `condition` keeps its own. A trailing GROUP BY, HAVING or ORDER
  // BY has to be cut off first, or the appended WHERE would land behind it.
  if (!sql.hasWhere) return tail ? sql.Head() : base;
  const QString head = sql.Head();
  // Evens out the spacing after the equals sign for the search below: with company 1, "M.COD_EMPR
  // =1" becomes "M.COD_EMPR = 1". The blank before the sign is not added.
  const QString normal = QString(sql.where).replace(u'=' + company, QStringLiteral("= ") + company);
  // The upper-cased copy is only searched; the text kept at a cut is taken from `normal`, so
  // quoted values keep their letter case.
  const QString rest = normal.toUpper();
  const QString p = CompanyColumn(alias.toUpper()) + QStringLiteral(" = ") + company;
  auto continueWhere = [&condition] { condition.remove(QStringLiteral("WHERE"), Qt::CaseInsensitive); };

  if (rest.startsWith(p) && IndexOfWhole(rest, p) == 0) return head;
  // For company 1 and alias M, "M.TIPO = 2 AND M.COD_EMPR = 1 AND 1 = 0" is cut at the company
  // column, leaving "M.TIPO = 2 AND". That dangling AND is what the condition, stripped of its
  // WHERE, continues.
  const int at = CompanyRestricted(company) ? IndexOfWhole(rest, p) : -1;
  if (at >= 0) {
    // The conditions before the company condition stay; the condition text repeats the company.
    continueWhere();
    return head + QStringLiteral(" WHERE ") + normal.left(at).trimmed();
  }
  // No company condition in the base (all companies): keep its own conditions, drop the
  // always-false criterion, and continue its WHERE clause.
  const QString own = WithoutAlwaysFalse(sql.where);
  // When the always-false criterion was all the base had, nothing of its WHERE remains and
  // `condition` goes on with its own.
  if (own.isEmpty()) return head;
  if (condition.trimmed().isEmpty()) return head + QStringLiteral(" WHERE ") + own;
  continueWhere();
  return head + QStringLiteral(" WHERE ") + own + QStringLiteral(" AND");
}

SavedFilter BuildSavedFilter(const KeyValues& criteria, const QStringList& order, const QString& alias,
                             const QString& company, const TDataSet& dataSet) {
  // The company condition is repeated here because SharedHead drops the one in the base and counts
  // on the filter to bring it.
  const QString companyCondition =
      CompanyRestricted(company) ? CompanyColumn(alias) + QStringLiteral(" = ") + company : QString();
  QStringList conditions;
  for (const auto& [k, v] : criteria) {
    if (v == QLatin1String("yyyy/mm/dd") || v.contains(QLatin1String("yyyy")) ||
        v.contains(QLatin1String("/yy")) || v.contains(QLatin1String("yy/")))
      continue;  // an untouched date template
    // A value that starts with its own operator is set right behind the column, so M.SALDO with
    // ">100" gives "M.SALDO>100". This comes before the field lookup, so the field's type plays no
    // part.
    if (v.startsWith(u'<') || v.startsWith(u'>')) {
      conditions << k + v;
      continue;
    }
    // The dataset knows its fields by bare name: with alias M, "m.fecha" is looked up as "FECHA".
    // The lookup raises for an unknown column, which is why its result is used without a null
    // test.
    const QString f = QString(k.toUpper()).remove(alias.toUpper() + u'.');
    const TField& field = *dataSet.FieldByName(f);
    const bool between = rtl::ContainsText(v, QStringLiteral("BETWEEN"));
    if (IsDateField(field.DataType())) {
      // A BETWEEN text already carries its bounds and is added as it stands; a single date needs
      // quotes. Dates are tested before EXPR, so a date field does not reach that branch.
      conditions << (between ? k + u' ' + v : k + u'=' + rtl::QuotedStr(v));
    } else if (rtl::ContainsText(v, QStringLiteral("EXPR"))) {
      // Drops the four-letter marker and uses the rest as the whole condition, without the column:
      // "EXPRM.A = M.B" gives "M.A = M.B".
      conditions << v.mid(4);
    } else if (between) {
      conditions << k + u' ' + v;
    } else if (IsStringField(field.DataType())) {
      // Stored values are quoted with their own quotes doubled.
      conditions << (v.contains(u'%') ? k + QStringLiteral(" like ") + rtl::QuotedStr(v)
                                      : f + u'=' + rtl::QuotedStr(v));
    } else {
      // Values of the remaining field types go in unquoted, as in "M.TIPO=2".
      conditions << k + u'=' + v;
    }
  }

  SavedFilter filter;
  if (!conditions.isEmpty()) {
    filter.where = QStringLiteral("WHERE ") +
                   (companyCondition.isEmpty() ? QString() : companyCondition + QStringLiteral(" AND ")) +
                   conditions.join(QStringLiteral(" and "));
  } else if (!companyCondition.isEmpty()) {
    filter.where = QStringLiteral("WHERE ") + companyCondition;
  }

  QStringList items;
  for (const QString& value : order) {
    // The last " - " separates column from direction, so "M.FECHA - desc" gives "M.FECHA DESC". An
    // entry without the separator, with another direction or with a column OrderColumn rejects is
    // left out, and the others still apply.
    const int dash = value.lastIndexOf(QLatin1String(" - "));
    if (dash < 0) continue;
    const QString column = value.left(dash).trimmed();
    const QString direction = value.mid(dash + 3).trimmed().toUpper();
    if (!OrderColumn().match(column).hasMatch() ||
        (direction != QLatin1String("ASC") && direction != QLatin1String("DESC")))
      continue;
    items << column + u' ' + direction;
  }
  if (!items.isEmpty()) filter.order = QStringLiteral("ORDER BY ") + items.join(u',');
  return filter;
}

// The caller sets `more` to true and repeats until it turns false. For "AND A = 1 AND B = 'X'",
// the first call finds the second AND at position 7 of the rest, returns A and 1 and leaves "AND B
// = 'X'" in `cadena`. The second call finds no further AND, returns B and X, clears `more` and
// leaves `cadena` as it was.
void HallarVariyValor(QString& cadena, bool& more, QString& value, QString& variable) {
  const int first = cadena.indexOf(QLatin1String("AND"), 0, Qt::CaseInsensitive);
  const QString rest = first < 0 ? cadena : cadena.mid(first + 3);
  const int next = rest.indexOf(QLatin1String("AND"), 1, Qt::CaseInsensitive);
  QString pair;
  if (next >= 1) {
    pair = rest.left(next);
    cadena = rest.mid(next);
  } else {
    pair = rest;
    more = false;
  }
  pair.remove(u' ');
  const int equals = pair.indexOf(u'=');
  // A pair without an equals sign comes back as a variable with an empty value.
  variable = equals < 0 ? pair : pair.left(equals);
  value = equals < 0 ? QString() : pair.mid(equals + 1);
  // Reduces "UPPER(NOMBRE)=UPPER('X')" to the variable NOMBRE and the value X; the quotes go last,
  // from the value only.
  for (const char* junk : {"UPPER", "(", ")"}) {
    variable.remove(QString::fromLatin1(junk), Qt::CaseInsensitive);
    value.remove(QString::fromLatin1(junk), Qt::CaseInsensitive);
  }
  value.remove(u'\'');
}

MasterFormFilters::MasterFormFilters(MasterFormPieces pieces, QObject* parent)
    : QObject(parent), P(std::move(pieces)) {}

QString MasterFormFilters::Company() const {
  return P.company ? P.company() : QString();
}

// Parses the dataset's current command text on each call. A plain client dataset, or none, gives
// an empty alias, and the conditions are then written without a qualifier.
QString MasterFormFilters::Alias() const {
  const auto* cds = dynamic_cast<const SClientDataSet*>(P.dataSet);
  return cds ? AliasTablaPrincipal(cds->CommandText(), cds->SMainTable()) : QString();
}

QString MasterFormFilters::CarpetaConsultas() const {
  return SavedQueryFolder(QStringLiteral("T") + (P.form ? P.form->objectName() : QString()));
}

void MasterFormFilters::CrearControles() {
  if (P.filterButton) P.filterButton->setIcon(BitmapIcon(QStringLiteral("EJECFILTRO")));
  QWidget* parent = P.datePanel ? P.datePanel : P.form;
  // "Desde" [initial] "Hasta" [final] [filter]: the labels say which edit is which end.
  auto label = [parent](const char* name, const QString& caption, QWidget* buddy, int left) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(left, 2, 38, 22);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setBuddy(buddy);
    return l;
  };
  FSpFecFiltr = new QToolButton(parent);
  FSpFecFiltr->setObjectName(QStringLiteral("SpFecFiltr"));
  FSpFecFiltr->setGeometry(266, 2, 23, 22);
  // The handler throws on a bad date, and Qt does not support exceptions passing through its event
  // delivery, so the call is handed to Application().Run instead of being made directly.
  connect(FSpFecFiltr, &QToolButton::clicked, this,
          [this] { Application().Run([this] { SpFecFiltrClick(); }); });
  auto edit = [this, parent](const char* name, int left) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(left, 2, 87, 22);
    e->setMaxLength(10);
    e->installEventFilter(this);
    return e;
  };
  // Only created here; it watches the application while the panel is open. The date button has to
  // count as inside: otherwise the press would close the panel and the click that follows would
  // find it hidden and open it again.
  FClicFuera = new PressOutside(this, [this](QPoint global) {
    const auto inside = [global](const QWidget* area) {
      return area && area->isVisible() &&
             QRect(area->mapToGlobal(QPoint(0, 0)), area->size()).contains(global);
    };
    // The date button toggles the panel on its own.
    if (!inside(P.datePanel) && !inside(P.dateButton)) CerrarPanelFecha();
  });
  FEdtFecIfil = edit("EdtFecIfil", 42);
  FEdtFecFfil = edit("EdtFecFfil", 174);
  label("LblFecIfil", QStringLiteral("&Desde"), FEdtFecIfil, 2);
  label("LblFecFfil", QStringLiteral("&Hasta"), FEdtFecFfil, 133);
  if (P.datePanel) {
    P.datePanel->resize(292, 26);
    P.datePanel->hide();
  }
}

bool MasterFormFilters::EdtFecFiltKeyPress(QChar key) {
  // With the format "yyyy-mm-dd" and "/" as date separator, both "-" and "/" are accepted. The
  // letters of the format and the quotes around its literals are not.
  const rtl::FormatSettings& settings = rtl::ProcessFormatSettings();
  // The format's own literals ("2026-12-24" for "yyyy-mm-dd") can be typed as they are shown.
  const bool shownSeparator = !key.isLetterOrNumber() && key != u'\'' && key != u'"' && key != u' ' &&
                              settings.ShortDateFormat.contains(key);
  return (key >= u'0' && key <= u'9') || key == settings.DateSeparator || shownSeparator || key == u'\b' ||
         key == u'\t' || key == u'\r' || key == QChar(7);
}

bool MasterFormFilters::eventFilter(QObject* watched, QEvent* event) {
  auto* edit = qobject_cast<QLineEdit*>(watched);
  if (edit && (edit == FEdtFecIfil || edit == FEdtFecFfil)) {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Escape) {
        CerrarPanelFecha();
        return true;
      }
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        Application().Run([this] { SpFecFiltrClick(); });
        return true;
      }
      // Keys that produce no text, such as the arrows, pass through. Returning true swallows a
      // rejected character before the edit sees it.
      const QString text = key->text();
      if (!text.isEmpty() && !EdtFecFiltKeyPress(text.at(0))) return true;
    } else if (event->type() == QEvent::FocusOut && P.datePanel && !P.datePanel->isHidden()) {
      // Focus taken by a window or a popup (the message itself) is no leaving of the edit.
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      // FAvisando stays set while the check runs, so focus changes it causes do not start a second
      // one. The event itself still reaches the edit, whatever the outcome.
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && !FAvisando) {
        const QScopedValueRollback quiet(FAvisando, true);
        Application().Run([this, edit] { EdtFecFiltExit(*edit); });
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

void MasterFormFilters::EdtFecFiltExit(QLineEdit& edit) {
  QDate date;
  if (rtl::TryStrToDate(edit.text(), date)) return;
  // The focus stays where the user sent it: pulling it back made the two edits bounce it for ever.
  throw rtl::EConvertError(QStringLiteral("Formato de Fecha no Válido"));
}

void MasterFormFilters::EnfocarSinAviso(QWidget* widget) {
  const QScopedValueRollback quiet(FAvisando, true);
  if (widget) widget->setFocus();
}

void MasterFormFilters::TBtnFiltroClick(QMenu& menu) {
  menu.clear();
  for (const QString& name : SavedQueryNames(CarpetaConsultas())) menu.addAction(name);
  // An empty list would open nothing at all: it says why instead.
  if (menu.isEmpty()) {
    menu.addAction(QStringLiteral("No hay consultas guardadas para esta pantalla (se guardan desde el QBE)"))
        ->setEnabled(false);
  }
}

void MasterFormFilters::PpFiltroPopup(QMenu& menu) {
  for (QAction* item : menu.actions()) {
    // Drops the binding of an earlier call; without this, an item bound twice would run its query
    // twice on one click.
    item->disconnect(this);
    connect(item, &QAction::triggered, this,
            [this, item] { Application().Run([this, item] { MyPopupHandler(item->text()); }); });
  }
}

void MasterFormFilters::Reabrir(const QString& commandText,
                                const std::function<void(TClientDataSet&)>& params) {
  TClientDataSet& ds = *P.dataSet;
  ds.Close();
  // Only an SClientDataSet takes the new text; other datasets are just closed and reopened. The
  // parameters are filled between setting the text and Open, since their names come from that
  // text.
  if (dynamic_cast<SClientDataSet*>(&ds)) {
    ds.SetCommandText(commandText);
    if (params) params(ds);
  }
  ds.Open();
  if (ds.AfterScroll) ds.AfterScroll(ds);
  if (P.grid) P.grid->setFocus();
}

void MasterFormFilters::MyPopupHandler(const QString& caption) {
  if (!P.dataSet) return;
  BusyCursor busy;
  const QString alias = Alias();
  P.dataSet->Close();
  // Without an "&" the count is 0 and nothing is removed; "&Ventas" looks for the saved query
  // "Ventas".
  const QString name = QString(caption).remove(caption.indexOf(u'&'), caption.contains(u'&') ? 1 : 0);
  const QString file = SavedQueryFile(CarpetaConsultas(), name);
  const QString company = Company();
  const SavedFilter filter =
      BuildSavedFilter(ReadSavedCriteria(file), ReadSavedOrder(file), alias, company, *P.dataSet);
  QString where = filter.where;
  // SharedHead may take the WHERE out of `where`, so it has to finish before the pieces are joined
  // in the next statement.
  const QString head = SharedHead(P.baseSql ? P.baseSql() : P.dataSet->CommandText(), company, alias, where);
  Reabrir(head + u' ' + where + u' ' + filter.order, {});
}

void MasterFormFilters::SpFiltroFechaClick() {
  QWidget* panel = P.datePanel;
  if (panel && !panel->isHidden()) {
    CerrarPanelFecha();
    return;
  }
  const QString today = rtl::DateToStr(rtl::Today());
  for (QLineEdit* edit : {FEdtFecIfil, FEdtFecFfil}) {
    if (!edit) continue;
    // Changing the parent hides a Qt widget, hence the explicit show further down; the same goes
    // for the button and the panel.
    if (panel) edit->setParent(panel);
    edit->setEnabled(true);
    const QString& last = edit == FEdtFecIfil ? FUltimaInicial : FUltimaFinal;
    edit->setText(last.isEmpty() ? today : last);
    edit->show();
  }
  if (FSpFecFiltr) {
    if (panel) FSpFecFiltr->setParent(panel);
    FSpFecFiltr->setIcon(BitmapIcon(QStringLiteral("FECHA1")));
    FSpFecFiltr->setEnabled(true);
    FSpFecFiltr->show();
  }
  if (panel) {
    if (P.mainPanel) panel->setParent(P.mainPanel);
    panel->move(456, 0);
    panel->show();
    panel->raise();
    // Installed only while the panel is shown and removed by CerrarPanelFecha, so presses are not
    // examined the rest of the time.
    qApp->installEventFilter(FClicFuera);
  }
  if (FEdtFecIfil) FEdtFecIfil->setFocus();
}

void MasterFormFilters::CerrarPanelFecha() {
  qApp->removeEventFilter(FClicFuera);
  if (FEdtFecIfil && FEdtFecFfil) {
    // The texts are kept as typed, valid or not, and come back at the next opening.
    FUltimaInicial = FEdtFecIfil->text();
    FUltimaFinal = FEdtFecFfil->text();
  }
  if (!P.datePanel) return;
  if (P.filterPanel) P.datePanel->setParent(P.filterPanel);
  // Needed even after the change of parent, which hides the panel only until its new parent is
  // next shown. The toggle and the focus check also rely on isHidden.
  P.datePanel->hide();
  if (P.grid) P.grid->setFocus();
}

void MasterFormFilters::SpFecFiltrClick() {
  if (!P.dataSet) return;
  const QString alias = Alias();
  QDate inicial;
  QDate final;
  if (!FEdtFecIfil || !rtl::TryStrToDate(FEdtFecIfil->text(), inicial)) {
    EnfocarSinAviso(FEdtFecIfil);
    throw rtl::EConvertError(QStringLiteral("Formato de Fecha no válido"));
  }
  if (!FEdtFecFfil || !rtl::TryStrToDate(FEdtFecFfil->text(), final)) {
    EnfocarSinAviso(P.datePanel);
    throw rtl::EConvertError(QStringLiteral("Formato de Fecha no válido"));
  }
  // Equal dates pass and select that single day.
  if (final < inicial)
    throw rtl::Exception(
        QStringLiteral("Fechas de Auditoria inconsistentes: La fecha inicial no puede ser mayor a la final"));
  BusyCursor busy;
  // Half-open range: the whole final day is included.
  const QDate limite = final.addDays(1);
  const QString company = Company();
  const QString q = alias.isEmpty() ? QString() : alias + u'.';
  QString where =
      QStringLiteral("WHERE ") +
      (CompanyRestricted(company) ? q + QStringLiteral("COD_EMPR = :P_COD_EMPR AND ") : QString()) + q +
      QStringLiteral("ACT_HORA >= :P_FEC_INIC AND ") + q + QStringLiteral("ACT_HORA < :P_FEC_FINA");
  const QString order = QStringLiteral("ORDER BY ") + q + QStringLiteral("ACT_HORA");
  const QString head = SharedHead(P.baseSql ? P.baseSql() : P.dataSet->CommandText(), company, alias, where);
  Reabrir(head + u' ' + where + u' ' + order, [&](TClientDataSet& ds) {
    ds.ParamByName(QStringLiteral("P_FEC_INIC")).SetAsDateTime(rtl::CivilDateTime(inicial));
    ds.ParamByName(QStringLiteral("P_FEC_FINA")).SetAsDateTime(rtl::CivilDateTime(limite));
    // Must use the same test as the WHERE text above: the parameter exists in the statement only
    // when the company is restricted.
    if (CompanyRestricted(company))
      ds.ParamByName(QStringLiteral("P_COD_EMPR")).SetAsInteger(company.toInt());
  });
  // Comes last so that a rejected date or a failed query leaves the panel open with the dates
  // still in it.
  CerrarPanelFecha();
}

bool MasterFormFilters::AplicarCriterioInicial(TKSDBQbe& qbe, const StartupCriteria& criteria,
                                               const QString& companyIni) {
  auto* ds = dynamic_cast<SClientDataSet*>(qbe.Dataset());
  if (FCriterioAplicado || !ds || !criteria.Applies()) return false;
  // Set before the query runs, so an attempt that fails is not repeated by a later call.
  FCriterioAplicado = true;

  BusyCursor busy;
  const QString alias = Alias();
  const QString prefix = alias.isEmpty() ? QString() : alias + u'.';
  const QString code = CheckedCompany(companyIni);
  ds->Close();
  // The alias comes from P.dataSet and the text from the button's dataset, so both must be the
  // same one. The button's Tag decides the connector: 0 means no WHERE yet. Everything is added at
  // the very end, which requires a command text that ends in its FROM or WHERE clause, and the
  // criteria text has to bring its own leading AND.
  ds->SetCommandText(ds->CommandText().trimmed() +
                     (qbe.Tag() != 0 ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) +
                     CompanyColumn(alias) + QStringLiteral(" = ") + code + criteria.SqlText(prefix));
  ds->Open();

  // Nothing found: a new record carries the criteria's values (when the dataset takes one).
  if (!ds->IsEmpty() || !ds->CanModify()) return true;
  // The record must be in insert state before FillRecord writes to it. It is not posted here.
  ds->Append();
  criteria.FillRecord(*ds);
  return true;
}

}  // namespace brivel::qbe
