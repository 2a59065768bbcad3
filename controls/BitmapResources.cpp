/*
 * Draws small pictures with QPainter on request, choosing them by name from a table of shape,
 * colour, label and pixel size. A name is trimmed and upper-cased, looked up in the table, and its
 * entry is handed to a drawing routine that works in fractions of the size, so one shape serves
 * several sizes. The brand image bypasses the table's drawing data and has a routine of its own.
 * The table is built on first use and read-only afterwards; pixmaps are drawn anew for each call,
 * so callers that need one often should keep it.
 */
#include "controls/BitmapResources.h"

#include <QBitmap>
#include <QFont>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace brivel {
namespace {

enum class Shape {
  Tile,  // coloured tile with a short label
  First,
  Prior,
  Next,
  Last,
  Plus,
  Minus,
  Pencil,
  Check,
  Cross,
  Refresh,
  Note,
  Calendar,
  Funnel,
};

// `label` is drawn for Tile and, when not empty, for Note; the other shapes ignore it. `size` is
// the side of the square pixmap in pixels.
struct Recipe {
  Shape shape;
  QColor color;
  QString label;
  int size;
};

// Navigator glyphs are small; toolbar buttons 28 pixels; menu bitmaps 16.
const QHash<QString, Recipe>& Recipes() {
  // Built once, by the first caller, and then shared; C++ guarantees that this initialisation
  // happens a single time even with concurrent callers.
  static const QHash<QString, Recipe> recipes = [] {
    const QColor navy(0x1f, 0x3a, 0x6e), green(0x2e, 0x7d, 0x32), red(0xb7, 0x1c, 0x1c),
        teal(0x00, 0x69, 0x7c), orange(0xe6, 0x7e, 0x22), purple(0x6a, 0x1b, 0x9a), grey(0x60, 0x60, 0x60),
        gold(0xc8, 0x9b, 0x10), excel(0x21, 0x73, 0x46), word(0x2b, 0x57, 0x9a), access(0xa4, 0x37, 0x3a);
    QHash<QString, Recipe> r;
    auto add = [&r](const char* name, Shape shape, QColor color, const char* label, int size) {
      // Keys are stored upper-cased because lookups upper-case the requested name. insert()
      // replaces an earlier entry with the same key. Labels are read as UTF-8, which the one
      // written as escaped bytes depends on.
      r.insert(QString::fromLatin1(name).toUpper(), Recipe{shape, color, QString::fromUtf8(label), size});
    };
    add("DBN_PRIMERO", Shape::First, navy, "", 16);
    add("DBN_ANTERIOR", Shape::Prior, navy, "", 16);
    add("DBN_PROXIMO", Shape::Next, navy, "", 16);
    add("DBN_ULTIMO", Shape::Last, navy, "", 16);
    add("DBN_INSERTAR", Shape::Plus, green, "", 16);
    add("DBN_BORRAR", Shape::Minus, red, "", 16);
    add("DBN_EDITAR", Shape::Pencil, orange, "", 16);
    add("DBN_APLICAR", Shape::Check, green, "", 16);
    add("DBN_CANCELAR", Shape::Cross, red, "", 16);
    add("DBN_REFRESCAR", Shape::Refresh, teal, "", 16);
    add("DBN_APLICAR CAMBIOS", Shape::Check, teal, "", 16);
    add("DBN_CANCELAR CAMBIOS", Shape::Cross, purple, "", 16);
    add("NOTAS", Shape::Note, gold, "", 28);
    add("NOTASB", Shape::Note, red, "!", 28);
    add("QBE", Shape::Tile, navy, "QBE", 28);
    add("FECHA", Shape::Calendar, teal, "", 22);
    add("FECHA1", Shape::Calendar, green, "", 22);
    add("EJECFILTRO", Shape::Funnel, navy, "", 16);
    add("CORREO_TB", Shape::Tile, teal, "@", 28);
    add("COPIAR_TB", Shape::Tile, navy, "C", 28);
    add("PEGAR_TB", Shape::Tile, navy, "P", 28);
    add("IMPRIMIR_TB", Shape::Tile, navy, "Imp", 28);
    add("PRELIMINAR_TB", Shape::Tile, teal, "Pre", 28);
    add("FORMATABLA_TB", Shape::Tile, teal, "F/T", 28);
    add("GRAFICAS_TB", Shape::Tile, purple, "Gr", 28);
    add("REPORTES_TB", Shape::Tile, purple, "Rep", 28);
    add("WORD_TB", Shape::Tile, word, "W", 28);
    add("EXCEL_TB", Shape::Tile, excel, "X", 28);
    add("ACCESS_TB", Shape::Tile, access, "A", 28);
    add("FILTRO_TB", Shape::Funnel, navy, "", 22);
    add("FECHAFILTRO_TB", Shape::Calendar, navy, "", 22);
    add("COPIAR", Shape::Tile, navy, "C", 16);
    add("PEGAR", Shape::Tile, navy, "P", 16);
    add("CORTAR", Shape::Tile, navy, "X", 16);
    add("QBE_MENU", Shape::Tile, navy, "Q", 16);
    add("LISTA", Shape::Tile, teal, "T", 16);
    add("PRESENTACION", Shape::Tile, teal, "V", 16);
    add("CONFPRINT", Shape::Tile, grey, "S", 16);
    add("PRINTER", Shape::Tile, navy, "I", 16);
    add("AYUDA", Shape::Tile, navy, "?", 16);
    add("EXCEL", Shape::Tile, excel, "X", 16);
    add("TKACCESSEXPORT", Shape::Tile, access, "A", 16);
    add("CORREO", Shape::Tile, teal, "@", 16);
    add("REPORTES", Shape::Tile, purple, "R", 16);
    add("GRAFICAS", Shape::Tile, purple, "G", 16);
    add("WORD", Shape::Tile, word, "W", 16);
    add("SUMATORIA", Shape::Tile, gold, "\xce\xa3", 16);
    add("CALCULADORA", Shape::Tile, grey, "=", 16);
    // The size 0 never reaches a pixmap, since LoadBitmapResource answers this name through
    // DrawBrand before it consults the table.
    add("BRIVEL", Shape::Tile, navy, "BriveL", 0);
    return r;
  }();
  return recipes;
}

// Fills from a lighter tint at the top to the plain colour at the bottom, with corners rounded by
// a sixth of the width. Pen and brush stay changed afterwards, so callers set their own before
// drawing more.
void DrawTile(QPainter& p, const QRectF& box, const QColor& color) {
  QLinearGradient fill(box.topLeft(), box.bottomLeft());
  fill.setColorAt(0, color.lighter(135));
  fill.setColorAt(1, color);
  p.setPen(QPen(color.darker(130), 1));
  p.setBrush(fill);
  const qreal radius = box.width() / 6;
  // The half-pixel inset centres the 1-pixel outline on pixel centres, which keeps it sharp and
  // inside the box.
  p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// Longer labels get a smaller font so they fit the box: at 28 pixels one character is 19 high, two
// are 14 and three or more are 10. The floor of 6 keeps text in small boxes from vanishing.
void DrawLabel(QPainter& p, const QRectF& box, const QString& label) {
  QFont font(QStringLiteral("Sans"));
  font.setBold(true);
  const int length = qMax(1, static_cast<int>(label.size()));
  font.setPixelSize(qMax(6, static_cast<int>(box.height() * (length <= 1 ? 0.7 : length == 2 ? 0.5 : 0.36))));
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(box, Qt::AlignCenter, label);
}

// The tip sits at mid-height on the right or left edge, and the opposite edge forms the vertical
// base.
QPolygonF Triangle(qreal left, qreal right, qreal top, qreal bottom, bool pointsRight) {
  const qreal mid = (top + bottom) / 2;
  if (pointsRight) return QPolygonF({QPointF(left, top), QPointF(right, mid), QPointF(left, bottom)});
  return QPolygonF({QPointF(right, top), QPointF(left, mid), QPointF(right, bottom)});
}

// Starts each shape with no outline and a solid fill of the recipe's colour; the stroked shapes
// replace these with a round-capped pen. The painter's state isn't restored, so it should be used
// for one shape only.
void DrawShape(QPainter& p, const Recipe& recipe, int size) {
  const qreal s = size;
  const QRectF box(0, 0, s, s);
  p.setPen(Qt::NoPen);
  p.setBrush(recipe.color);
  // For size 16 these are 4, 12, 3.2 and 12.8. As the box is square, `top` and `bottom` also serve
  // as horizontal limits in some shapes.
  const qreal a = s * 0.25, b = s * 0.75, top = s * 0.2, bottom = s * 0.8;
  switch (recipe.shape) {
    case Shape::Tile:
      DrawTile(p, box.adjusted(1, 1, -1, -1), recipe.color);
      DrawLabel(p, box, recipe.label);
      break;
    case Shape::First:
      // The bar spans 0.19 to 0.29 of the width and the triangle starts at 0.33, leaving a gap of
      // 0.04 between them. Shape::Last has the same gap on the other side, from 0.67 to 0.71.
      p.drawRect(QRectF(a - s * 0.06, top, s * 0.1, bottom - top));
      p.drawPolygon(Triangle(a + s * 0.08, b, top, bottom, false));
      break;
    case Shape::Prior:
      p.drawPolygon(Triangle(a, b - s * 0.1, top, bottom, false));
      break;
    case Shape::Next:
      p.drawPolygon(Triangle(a + s * 0.1, b, top, bottom, true));
      break;
    case Shape::Last:
      p.drawPolygon(Triangle(a, b - s * 0.08, top, bottom, true));
      p.drawRect(QRectF(b - s * 0.04, top, s * 0.1, bottom - top));
      break;
    case Shape::Plus:
      // Starting at 0.42 with a thickness of 0.16 centres each bar on 0.5.
      p.drawRect(QRectF(s * 0.42, top, s * 0.16, bottom - top));
      p.drawRect(QRectF(top, s * 0.42, bottom - top, s * 0.16));
      break;
    case Shape::Minus:
      p.drawRect(QRectF(top, s * 0.42, bottom - top, s * 0.16));
      break;
    case Shape::Pencil: {
      p.setPen(QPen(recipe.color, s * 0.16, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(a, b), QPointF(b, a));
      p.setPen(QPen(recipe.color.darker(150), s * 0.08));
      // A thinner, darker stroke over the lower-left end forms the tip; it must come after the
      // body, which would otherwise cover it.
      p.drawLine(QPointF(top, bottom), QPointF(a + s * 0.02, b - s * 0.02));
      break;
    }
    case Shape::Check:
      p.setPen(QPen(recipe.color, s * 0.14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(Qt::NoBrush);
      p.drawPolyline(
          QPolygonF({QPointF(top, s * 0.5), QPointF(s * 0.42, bottom - s * 0.05), QPointF(bottom, top)}));
      break;
    case Shape::Cross:
      p.setPen(QPen(recipe.color, s * 0.14, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(a, a), QPointF(b, b));
      p.drawLine(QPointF(a, b), QPointF(b, a));
      break;
    case Shape::Refresh: {
      p.setPen(QPen(recipe.color, s * 0.12, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock. The arc
      // starts at the top and runs 270 degrees round to the right, leaving the upper-right quarter
      // open.
      p.drawArc(QRectF(a - s * 0.05, a - s * 0.05, s * 0.6, s * 0.6), 90 * 16, 270 * 16);
      p.setPen(Qt::NoPen);
      p.setBrush(recipe.color);
      // The arrowhead sits at the top of the arc, where x is 0.5, and points right into the open
      // quarter.
      p.drawPolygon(
          QPolygonF({QPointF(s * 0.5, top - s * 0.1), QPointF(s * 0.72, a), QPointF(s * 0.5, s * 0.42)}));
      break;
    }
    case Shape::Note: {
      const QRectF page = box.adjusted(s * 0.18, s * 0.12, -s * 0.18, -s * 0.12);
      p.setPen(QPen(recipe.color.darker(140), 1));
      // The paper colour is fixed; the recipe's colour affects the outline, the lines and the
      // badge.
      p.setBrush(QColor(0xff, 0xf5, 0x9d));
      p.drawRect(page);
      p.setPen(QPen(recipe.color.darker(120), 1.2));
      for (int line = 1; line <= 4; ++line) {
        // Dividing by 5.5 places the fourth line at about 73% of the page height, so the bottom
        // stays free.
        const qreal y = page.top() + page.height() * line / 5.5;
        p.drawLine(QPointF(page.left() + 3, y), QPointF(page.right() - 3, y));
      }
      // A label adds a round badge in the lower-right corner, drawn last so that it covers the
      // page. Of the two notes in the table, NOTASB has one.
      if (!recipe.label.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(recipe.color);
        p.drawEllipse(QRectF(s * 0.55, s * 0.55, s * 0.42, s * 0.42));
        DrawLabel(p, QRectF(s * 0.55, s * 0.55, s * 0.42, s * 0.42), recipe.label);
      }
      break;
    }
    case Shape::Calendar: {
      const QRectF page = box.adjusted(s * 0.14, s * 0.18, -s * 0.14, -s * 0.12);
      p.setPen(QPen(recipe.color.darker(130), 1));
      p.setBrush(Qt::white);
      p.drawRect(page);
      p.setBrush(recipe.color);
      // The header strip takes the top 28% of the page and keeps the outline pen set for the page.
      p.drawRect(QRectF(page.left(), page.top(), page.width(), page.height() * 0.28));
      p.setPen(Qt::NoPen);
      p.setBrush(recipe.color.darker(110));
      // Cells start at 0.14, 0.42 and 0.70 of the page width and are 0.16 wide, so the last ends
      // at 0.86 and both side margins are 0.14. The two rows start at 0.42 and 0.70 of the height,
      // clear of the header.
      for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col)
          p.drawRect(QRectF(page.left() + page.width() * (0.14 + col * 0.28),
                            page.top() + page.height() * (0.42 + row * 0.28), page.width() * 0.16,
                            page.height() * 0.16));
      break;
    }
    case Shape::Funnel:
      // The points run clockwise from the upper left. The spout's right side reaches 0.86 and its
      // left side 0.76, which gives it a slanted end.
      p.drawPolygon(
          QPolygonF({QPointF(s * 0.12, s * 0.18), QPointF(s * 0.88, s * 0.18), QPointF(s * 0.58, s * 0.52),
                     QPointF(s * 0.58, s * 0.86), QPointF(s * 0.42, s * 0.76), QPointF(s * 0.42, s * 0.52)}));
      break;
  }
}

QPixmap DrawBrand() {
  // The product image of the top band: 185 x 65.
  QPixmap pixmap(185, 65);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor navy(0x1f, 0x3a, 0x6e);
  // Leaves margins of 6 pixels left and right and 8 above and below: 6 + 173 + 6 = 185 and 8 + 49
  // + 8 = 65.
  DrawTile(p, QRectF(6, 8, 173, 49), navy);
  QFont font(QStringLiteral("Sans"));
  font.setBold(true);
  font.setPixelSize(26);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRectF(6, 4, 173, 40), Qt::AlignCenter, QStringLiteral("BriveL"));
  font.setPixelSize(10);
  font.setBold(false);
  // The painter holds its own copy of the font, so the smaller size takes effect only when it is
  // set again.
  p.setFont(font);
  p.setPen(QColor(0xd0, 0xdc, 0xf0));
  p.drawText(QRectF(6, 36, 173, 18), Qt::AlignCenter, QStringLiteral("Gestión Documental"));
  return pixmap;
}

}  // namespace

// Surrounding spaces and case are ignored, so " fecha " finds FECHA. A QGuiApplication must exist
// first, as for any QPixmap.
QPixmap LoadBitmapResource(const QString& name) {
  const QString key = name.trimmed().toUpper();
  if (key == QLatin1String("BRIVEL")) return DrawBrand();
  const auto found = Recipes().constFind(key);
  if (found == Recipes().constEnd()) return {};
  const int size = found->size;
  QPixmap pixmap(size, size);
  // A new pixmap's contents are undefined, so it is cleared before a shape that leaves part of the
  // square uncovered is drawn.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  DrawShape(painter, *found, size);
  return pixmap;
}

QIcon BitmapIcon(const QString& name) {
  const QPixmap pixmap = LoadBitmapResource(name);
  return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

// Normalises the name exactly as LoadBitmapResource does, so the two agree, but draws nothing. A
// change to one normalisation belongs in both.
bool HasBitmapResource(const QString& name) {
  const QString key = name.trimmed().toUpper();
  return key == QLatin1String("BRIVEL") || Recipes().contains(key);
}

QStringList BitmapResourceNames() {
  QStringList names = Recipes().keys();
  names << QStringLiteral("BRIVEL");
  names.sort();
  return names;
}

// AYUDA is also a bitmap name; the two lookups are independent, and cursors come from Qt's
// standard shapes rather than from the table.
QCursor LoadCursorResource(const QString& name) {
  if (name.trimmed().compare(QLatin1String("AYUDA"), Qt::CaseInsensitive) == 0)
    return QCursor(Qt::WhatsThisCursor);
  return QCursor(Qt::ArrowCursor);
}

}  // namespace brivel
