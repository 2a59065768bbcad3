/*
 * Paints a data grid in alternating row colours and turns its column titles into links. The
 * delegate asks CellBackground and CellForeground at paint time, so a colour change is just a
 * stored value plus a viewport update. CrearVinculos fills two parallel lists that PathOf searches
 * by field name. The filter on the header's viewport uses PathOf to underline a hovered title and
 * to let a right click through to AbrirVinculo. That method builds a filter from the current
 * record, then starts a program or recodes the K= part of a web address, raising an exception when
 * a step fails.
 */
#include "controls/UBrivelDBgrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QStyledItemDelegate>

#include "controls/LinkParameterCoding.h"
#include "platform/Application.h"
#include "platform/DesktopServices.h"
#include "platform/db/TDataSet.h"
#include "platform/db/TField.h"
#include "rtl/Exceptions.h"

namespace {

// Paints each cell with the grid's row and focus colours.
class RowColorDelegate final : public QStyledItemDelegate {
 public:
  explicit RowColorDelegate(TBrivelDBgrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    const QColor background = grid_->CellBackground(index.row(), index.column());
    painter->fillRect(cell.rect, background);
    // The brush is replaced too, because the style paints it over the filled rectangle and a
    // background supplied by the model would cover the row colour.
    cell.backgroundBrush = background;
    cell.palette.setColor(QPalette::Text, grid_->CellForeground(index.row(), index.column()));
    cell.palette.setColor(QPalette::HighlightedText, grid_->CellForeground(index.row(), index.column()));
    // Without these two flags the style draws the cell as an ordinary one. The current row is then
    // marked by the fill above, across all its cells, and not by a highlight on the single
    // selected cell.
    cell.state &= ~QStyle::State_Selected;
    cell.state &= ~QStyle::State_HasFocus;
    // Drawn by the style without its own selection highlight.
    const QWidget* widget = cell.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
  }

 private:
  TBrivelDBgrid* grid_;
};

}  // namespace

TBrivelDBgrid::TBrivelDBgrid(QWidget* owner) : TDBGrid(owner) {
  // These three values are the same ones that EstablecerColores restores for 'G' without
  // pBoDefault; keep both places in step.
  FColorA = Qt::white;
  FColorB = InfoBackgroundColor();
  FColorF = HighlightColor();
  setItemDelegate(new RowColorDelegate(this));
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setSelectionMode(QAbstractItemView::SingleSelection);
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setHighlightSections(false);
  // Without tracking, Qt sends mouse moves only while a button is held, so hovering would not mark
  // a link. The filter goes on the viewport because a scroll area's mouse events arrive there and
  // not at the header itself.
  horizontalHeader()->setMouseTracking(true);
  horizontalHeader()->viewport()->setMouseTracking(true);
  horizontalHeader()->viewport()->installEventFilter(this);
  SetTitleSort(true);
  verticalHeader()->setDefaultSectionSize(18);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  setShowGrid(true);
}

QColor TBrivelDBgrid::InfoBackgroundColor() {
  return QColor(0xff, 0xff, 0xe1);
}
QColor TBrivelDBgrid::HighlightColor() {
  return QColor(0x00, 0x78, 0xd7);
}

void TBrivelDBgrid::SetColorFilaA(const QColor& color) {
  FColorA = color;
  Repaint();
}
void TBrivelDBgrid::SetColorFilaB(const QColor& color) {
  FColorB = color;
  Repaint();
}
void TBrivelDBgrid::SetColorFoco(const QColor& color) {
  FColorF = color;
  Repaint();
}

void TBrivelDBgrid::EstablecerColores(bool pBoDefault, QChar pChItem, const QVariant& pColor) {
  // A variant that holds a QColor is taken as it is. Anything else is read as a colour number, so
  // 255 gives red, and an empty variant or unreadable text gives 0, which is black.
  const QColor color = pColor.canConvert<QColor>() && pColor.typeId() == QMetaType::QColor
                           ? pColor.value<QColor>()
                           : ColorFromNumber(pColor.toInt());
  switch (pChItem.toUpper().unicode()) {
    case 'A':
      FColorA = color;
      break;
    case 'B':
      FColorB = color;
      break;
    case 'F':
      FColorF = color;
      break;
    case 'G':
      // This branch sets just the two row colours and leaves the focus colour as it was.
      if (pBoDefault) {
        FColorA = FColorB = InfoBackgroundColor();
      } else {
        FColorA = Qt::white;
        FColorB = InfoBackgroundColor();
        FColorF = HighlightColor();
      }
      break;
    // An unknown letter leaves without a repaint or a signal.
    default:
      return;
  }
  Repaint();
  // The signal comes from this method alone; the three SetColor methods repaint without emitting
  // it.
  emit ColorsChanged();
}

void TBrivelDBgrid::SetColumnColor(int column, const QColor& color) {
  columnColors_.insert(column, color);
  Repaint();
}

bool TBrivelDBgrid::IsSpecialColumnColor(const QColor& color) {
  // A column without an entry in columnColors_ yields an invalid colour, whose rgb value would
  // otherwise be compared as if it were black.
  if (!color.isValid()) return false;
  // Alpha is masked off so that the comparison covers the 24 colour bits. 15329769 is 0xE9E9E9 and
  // 8421504 is 0x808080, which read the same in either byte order.
  const QRgb rgb = color.rgb() & 0xffffff;
  // Light grey, the inactive-caption colour, the scroll-bar colour and grey.
  return rgb == (ColorFromNumber(15329769).rgb() & 0xffffff) || rgb == 0xbfcddb || rgb == 0xc8c8c8 ||
         rgb == (ColorFromNumber(8421504).rgb() & 0xffffff);
}

// The order of the tests sets the priority: a special column colour wins over the focus colour,
// which wins over the alternation. A column colour outside the special set leaves the row colours
// in force.
QColor TBrivelDBgrid::CellBackground(int row, int column) const {
  const QColor own = columnColors_.value(column);
  const bool special = IsSpecialColumnColor(own);
  if (currentIndex().isValid() && row == currentIndex().row()) return special ? own : FColorF;
  if (special) return own;
  // Record numbers start at 1, so row 0 is record 1 and takes FColorA, while row 1 is record 2 and
  // takes FColorB.
  const int recNo = row + 1;
  return recNo % 2 != 0 ? FColorA : FColorB;
}

QColor TBrivelDBgrid::CellForeground(int row, int column) const {
  const bool current = currentIndex().isValid() && row == currentIndex().row();
  // White text goes with the focus fill. A special column keeps its own background in the current
  // row, so its text stays black there; this test must match the one in CellBackground.
  if (current && !IsSpecialColumnColor(columnColors_.value(column))) return Qt::white;
  return Qt::black;
}

// The lowest byte is red: 0x0000FF gives pure red and 0xFF0000 pure blue. Bits above the lowest 24
// are dropped.
QColor TBrivelDBgrid::ColorFromNumber(int number) {
  return QColor(number & 0xff, (number >> 8) & 0xff, (number >> 16) & 0xff);
}

// The inverse of ColorFromNumber; alpha is not kept.
int TBrivelDBgrid::ColorToNumber(const QColor& color) {
  return color.red() | (color.green() << 8) | (color.blue() << 16);
}

QString TBrivelDBgrid::ColorToText(const QColor& color) {
  static const QList<QPair<int, const char*>> names{
      {0x000000, "clBlack"},  {0x000080, "clMaroon"},  {0x008000, "clGreen"}, {0x008080, "clOlive"},
      {0x800000, "clNavy"},   {0x800080, "clPurple"},  {0x808000, "clTeal"},  {0x808080, "clGray"},
      {0xC0C0C0, "clSilver"}, {0x0000FF, "clRed"},     {0x00FF00, "clLime"},  {0x00FFFF, "clYellow"},
      {0xFF0000, "clBlue"},   {0xFF00FF, "clFuchsia"}, {0xFFFF00, "clAqua"},  {0xFFFFFF, "clWhite"},
  };
  // The two system colours have no entry in the table, so they are tested before the lookup.
  if (color == InfoBackgroundColor()) return QStringLiteral("clInfoBk");
  if (color == HighlightColor()) return QStringLiteral("clHighlight");
  const int number = ColorToNumber(color);
  for (const auto& [value, name] : names)
    if (value == number) return QString::fromLatin1(name);
  // Eight hex digits in the classic byte order: red 0x12, green 0x34, blue 0x56 make the number
  // 0x563412 and the text "$00563412".
  return QStringLiteral("$%1").arg(number, 8, 16, QLatin1Char('0')).toUpper();
}

void TBrivelDBgrid::AddColumn(const QString& fieldName, bool visible, const QString& title) {
  // The whole list is copied, extended and handed back, so existing columns keep their order and
  // the new one comes last.
  std::vector<TColumn> columns = Columns();
  TColumn column;
  column.FieldName = fieldName;
  column.Title = title;
  column.Visible = visible;
  columns.push_back(column);
  SetColumns(std::move(columns));
}

QStringList TBrivelDBgrid::ColumnTitles() const {
  QStringList titles;
  for (int c = 0; c < model()->columnCount(); ++c)
    titles << model()->headerData(c, Qt::Horizontal).toString();
  return titles;
}

bool TBrivelDBgrid::SelectColumnByTitle(const QString& title) {
  for (int c = 0; c < model()->columnCount(); ++c) {
    // The grid's title is trimmed but the argument is compared as given, with case, so it must
    // come without outer spaces.
    if (model()->headerData(c, Qt::Horizontal).toString().trimmed() != title) continue;
    // Without a current cell the row is -1, which is raised to 0; otherwise the current record is
    // kept and just the column changes.
    const int row = qMax(0, currentIndex().row());
    setCurrentIndex(model()->index(row, c));
    scrollTo(model()->index(row, c));
    return true;
  }
  return false;
}

TField* TBrivelDBgrid::SelectedField() const {
  const int column = currentIndex().isValid() ? currentIndex().column() : 0;
  return const_cast<TBrivelDBgrid*>(this)->Model().ColumnField(column);
}

void TBrivelDBgrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  // The base class handles the move first. The whole viewport is then updated because the old and
  // the new row both change colour in all their cells, not just in the two indexes passed here.
  TDBGrid::currentChanged(current, previous);
  // The row colours follow the current record.
  viewport()->update();
}

void TBrivelDBgrid::Repaint() {
  viewport()->update();
}

void TBrivelDBgrid::CrearVinculos(const QStringList& Campos, const QVariantList& Paths) {
  if (Campos.size() != Paths.size()) return;
  for (int i = 0; i < Campos.size(); ++i) {
    // Repeated calls add to the lists. PathOf returns the first match, so an earlier link for the
    // same field wins over a later one.
    FCampos << Campos[i];
    FPaths << Paths[i].toString();
  }
  FVincular = true;
}

QString TBrivelDBgrid::PathOf(int column) const {
  const TField* field = const_cast<TBrivelDBgrid*>(this)->Model().ColumnField(column);
  if (!field) return {};
  // The linked name is trimmed and compared without case, so " cod " finds the field COD. Indexing
  // FPaths with the same i relies on CrearVinculos keeping both lists equally long.
  for (int i = 0; i < FCampos.size(); ++i)
    if (FCampos[i].trimmed().compare(field->FieldName(), Qt::CaseInsensitive) == 0) return FPaths[i];
  return {};
}

void TBrivelDBgrid::ShowLinkTitles(int hovered) {
  QFont plain = horizontalHeader()->font();
  plain.setBold(true);
  // Each title is restyled on each call, which is how the one hovered before loses its underline.
  // A hovered value of -1 equals no column and resets them all.
  for (int c = 0; c < model()->columnCount(); ++c) {
    const bool linked = c == hovered && !PathOf(c).isEmpty();
    QFont font = plain;
    font.setUnderline(linked);
    Model().SetTitleStyle(c, font, linked ? QColor(Qt::blue) : QColor(Qt::black));
  }
}

bool TBrivelDBgrid::eventFilter(QObject* watched, QEvent* event) {
  if (FVincular && isVisible() && watched == horizontalHeader()->viewport()) {
    if (event->type() == QEvent::MouseMove) {
      // Beyond the last title logicalIndexAt returns -1, so moving into the empty part of the
      // header also clears the mark.
      ShowLinkTitles(
          horizontalHeader()->logicalIndexAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
    } else if (event->type() == QEvent::Leave) {
      ShowLinkTitles(-1);
    } else if (event->type() == QEvent::MouseButtonPress) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const int column = horizontalHeader()->logicalIndexAt(mouse->position().toPoint());
      // button() is the one just pressed and buttons() the full set held, so together they demand
      // the right button alone. A title without a path does nothing.
      if (mouse->button() == Qt::RightButton && mouse->buttons() == Qt::RightButton &&
          mouse->modifiers() == Qt::NoModifier && !PathOf(column).isEmpty())
        Application().Run([&] { AbrirVinculo(column); });
    }
  }
  // The event goes on to the base class whether or not it was used here, so the link handling does
  // not replace the header's own reaction to moves and presses.
  return TDBGrid::eventFilter(watched, event);
}

namespace {

// Being noreturn, it ends the caller's path, which is why AbrirVinculo can dereference its
// optionals straight after each check.
[[noreturn]] void LinkError(const QString& text) {
  throw rtl::Exception(text);
}

// S with the company in its third item and the filter appended, as the web application reads it.
QString ParametroConFiltro(QString s, int company, const QString& filter) {
  // Ampersands become commas so that the comma-list reader can split the text; the items are
  // joined with ampersands again below.
  QStringList items = brivel::controls::LeerTextoComas(s.replace(QLatin1Char('&'), QLatin1Char(',')));
  // With fewer than three items there is no place for the company, and the items stay as they are.
  if (items.size() >= 3) {
    QString& third = items[2];
    // isDigit also accepts digits of other scripts; the limit at '9' narrows the count to ASCII
    // ones. An item that does not start with a digit is left alone.
    qsizetype digits = 0;
    while (digits < third.size() && third[digits].isDigit() && third[digits].unicode() <= '9') ++digits;
    if (digits > 0) third.replace(third.left(digits), QString::number(company));
  }
  s = brivel::controls::EscribirTextoComas(items).replace(QLatin1Char(','), QLatin1Char('&'));
  // The quotes are added even around an empty filter. With fewer than six ampersands, as in a&b&7,
  // the filter becomes an item of its own after another ampersand; from six on, a space attaches
  // it to the last item.
  const QString quoted = QLatin1Char('"') + filter + QLatin1Char('"');
  return s + (s.count(QLatin1Char('&')) < 6 ? QStringLiteral("&") : QStringLiteral(" ")) + quoted;
}

}  // namespace

void TBrivelDBgrid::AbrirVinculo(int column) {
  const QString path = PathOf(column);
  TField* field = Model().ColumnField(column);
  // A column without a link or a field is left quietly; the failures further down raise.
  if (path.isEmpty() || !field) return;
  const QString value = field->DisplayText();
  // For the field COD showing 5 the filter is "AND COD=5". An empty display text gives an empty
  // filter, not a comparison with nothing.
  const QString filter =
      value.isEmpty() ? QString() : QStringLiteral("AND ") + field->FieldName() + '=' + value;
  // The text HTTP anywhere in the path, in any case, makes it a web address; any other path is
  // started as a program and needs neither K= nor the key.
  if (!path.contains(QStringLiteral("HTTP"), Qt::CaseInsensitive)) {
    // The program gets the filter as one argument; no shell reads it.
    if (!brivel::Desktop().StartProgram(path.trimmed(), {filter}))
      LinkError(QStringLiteral("No se pudo iniciar el programa del vínculo: %1").arg(path.trimmed()));
    return;
  }
  const qsizetype key = path.indexOf(QStringLiteral("K="), 0, Qt::CaseInsensitive);
  if (key < 0) LinkError(QStringLiteral("La dirección del vínculo no tiene el parámetro K=: %1").arg(path));
  const std::optional<int> k0 = brivel::controls::ClaveVinculos();
  if (!k0)
    LinkError(QStringLiteral(
        "No está configurada la clave de los vínculos (K0 en la sección GRILLA de textos.ini)."));
  // Everything after K= is taken as the coded value, so K= must be the last parameter. In
  // "p?K=abc" key is 2 and mid(4) yields "abc".
  const std::optional<QString> decoded = brivel::controls::DecodificarParametro(path.mid(key + 2), *k0);
  if (!decoded) LinkError(QStringLiteral("El parámetro K= del vínculo no se puede leer: %1").arg(path));
  TDataSet* ds = field->DataSet();
  // The company comes from the record when its data set has COD_EMPR, and otherwise from the
  // application's Tag.
  const TField* companyField = ds ? ds->FindField(QStringLiteral("COD_EMPR")) : nullptr;
  const int company = companyField ? companyField->AsInteger() : Application().Tag();
  const std::optional<QString> coded =
      brivel::controls::CodificarParametro(ParametroConFiltro(*decoded, company, filter), *k0);
  if (!coded)
    LinkError(QStringLiteral("El valor del registro no se puede codificar en el vínculo: %1").arg(value));
  // The part up to and including K= is kept as written, and the new value is coded with the same
  // key that decoded the old one.
  const QString address = path.left(key + 2) + *coded;
  if (!brivel::Desktop().OpenDocument(address))
    LinkError(QStringLiteral("No se pudo abrir la dirección del vínculo: %1").arg(address));
}
