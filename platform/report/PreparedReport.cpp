/*
 * Paints pages whose items already have their positions; nothing moves from page to page here.
 * exportToPdf wraps a PDF writer around a save file and passes it to paintTo, which sets each
 * page's paper and calls paintPage with a scale of the device's resolution over 96, since a report
 * unit is 1/96 inch. A caller with a painter of its own can use paintPage directly.
 */
#include "platform/report/PreparedReport.h"

#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <algorithm>

#include "rtl/SaveFile.h"

namespace brivel::report {
namespace {

void drawFrame(QPainter& painter, const QRectF& r, const ItemStyle& style) {
  if (!style.frame) return;
  painter.setPen(QPen(style.frameColor, style.frameWidth));
  if (style.frame & FrameLeft) painter.drawLine(r.topLeft(), r.bottomLeft());
  if (style.frame & FrameTop) painter.drawLine(r.topLeft(), r.topRight());
  if (style.frame & FrameRight) painter.drawLine(r.topRight(), r.bottomRight());
  if (style.frame & FrameBottom) painter.drawLine(r.bottomLeft(), r.bottomRight());
}

// The size is given upright and the orientation turns it: a page 279.4 mm wide and 215.9 mm high
// becomes 215.9 by 279.4 with Landscape. A square page counts as portrait.
QPageLayout layoutOf(const PreparedPage& page) {
  const bool landscape = page.widthMm > page.heightMm;
  const QSizeF portrait =
      landscape ? QSizeF(page.heightMm, page.widthMm) : QSizeF(page.widthMm, page.heightMm);
  return QPageLayout(QPageSize(portrait, QPageSize::Millimeter),
                     landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

}  // namespace

// Pictures are skipped by their negative style; a text item with no text still adds an empty
// string.
QStringList PreparedReport::pageTexts(int index) const {
  QStringList texts;
  for (const PreparedItem& item : page(index).items)
    if (item.style >= 0) texts.append(item.text);
  return texts;
}

void PreparedReport::paintPage(QPainter& painter, int index, double scale) const {
  painter.save();
  painter.scale(scale, scale);
  // Point sizes are converted with the device's resolution; undo that so a point stays a point.
  const double fontScale = 96.0 / painter.device()->logicalDpiY();
  // Items in a row that share a style reuse the font already set. No item matches -2, so the first
  // text sets its font.
  int currentStyle = -2;
  for (const PreparedItem& item : page(index).items) {
    if (item.style < 0) {
      if (!item.image.isNull()) painter.drawImage(item.rect, item.image);
      continue;
    }
    const ItemStyle& style = styles_[item.style];
    if (style.background.isValid()) painter.fillRect(item.rect, style.background);
    if (item.style != currentStyle) {
      // At 600 dpi fontScale is 0.16 and paintTo's scale is 6.25; their product is 1, which keeps
      // a 10-point font at 10 points.
      painter.setFont(style.font.toFont(fontScale));
      currentStyle = item.style;
    }
    if (!item.text.isEmpty()) {
      painter.setPen(style.font.color);
      if (item.singleLine)
        painter.drawText(item.baseline, item.text);
      else
        painter.drawText(item.rect.adjusted(2, 1, -2, -1), style.textFlags, item.text);
    }
    if (style.frame) {
      drawFrame(painter, item.rect, style);
      currentStyle = -2;
    }
  }
  painter.restore();
}

void PreparedReport::paintTo(QPagedPaintDevice& device, int first, int last) const {
  // With five pages, a range of 2 to 9 paints 2 to 4. An empty report makes last -1, so the method
  // returns before touching the device.
  if (last < 0 || last >= pageCount()) last = pageCount() - 1;
  first = std::max(first, 0);
  if (first > last) return;
  // The layout must be in place before the painter begins, or the first page would start on the
  // device's previous paper. Later pages set theirs before newPage for the same reason.
  device.setPageLayout(layoutOf(pages_[first]));
  QPainter painter(&device);
  if (!painter.isActive()) {
    const auto* printer = dynamic_cast<const QPrinter*>(&device);
    const QString name = printer ? printer->printerName() : QString();
    throw rtl::EInOutError(
        name.isEmpty()
            ? QStringLiteral("No se pudo iniciar la impresión del reporte.")
            : QStringLiteral("No se pudo iniciar la impresión del reporte en la impresora \"%1\": no "
                             "respondió o no acepta trabajos.")
                  .arg(name));
  }
  for (int i = first; i <= last; ++i) {
    if (i > first) {
      device.setPageLayout(layoutOf(pages_[i]));
      device.newPage();
    }
    // The painter works in device pixels from the paper corner (margins are zero).
    paintPage(painter, i, device.logicalDpiX() / 96.0);
  }
  painter.end();
}

void PreparedReport::exportToPdf(const QString& path, const QString& title) const {
  if (pages_.empty()) throw EReportError(QStringLiteral("El reporte no tiene páginas para exportar."));
  // Leaving before the commit, as when paintTo throws, discards the temporary file and keeps a
  // file already at the path.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    throw rtl::EInOutError(QStringLiteral("No se pudo crear el archivo PDF \"%1\".").arg(path));
  {
    QPdfWriter writer(&file);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Brivel"));
    writer.setResolution(600);
    paintTo(writer);
  }
  // The writer's scope has closed by now, so the PDF is complete before it takes its name.
  if (!rtl::CommitWhole(file))
    throw rtl::EInOutError(QStringLiteral("No se pudo escribir el archivo PDF \"%1\".").arg(path));
}

}  // namespace brivel::report
