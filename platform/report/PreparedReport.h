#pragma once
// A report laid out into pages: positioned texts and pictures, ready to paint on the preview, a
// printer or a PDF file. Produced by ReportRenderer.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <vector>

#include "platform/report/ReportModel.h"

class QPainter;
class QPagedPaintDevice;
class QPrinter;

namespace brivel::report {

// How a text item is drawn; shared by the items of one memo.
struct ItemStyle {
  FontSpec font;
  int textFlags = 0;  // Qt alignment and wrap flags
  int frame = 0;
  double frameWidth = 1;
  QColor frameColor;
  QColor background;
};

struct PreparedItem {
  QRectF rect;     // report units from the paper's top-left corner
  int style = -1;  // index into styles(); -1 for a picture
  QString text;
  bool singleLine = false;  // drawn at `baseline` without layout
  QPointF baseline;
  QImage image;
};

struct PreparedPage {
  double widthMm = 215.9, heightMm = 279.4;
  std::vector<PreparedItem> items;
};

class PreparedReport {
 public:
  int pageCount() const { return int(pages_.size()); }
  const PreparedPage& page(int index) const { return pages_.at(index); }
  const std::vector<ItemStyle>& styles() const { return styles_; }
  // All texts of a page in drawing order, one per line (for searching and checks).
  QStringList pageTexts(int index) const;

  // Paints page `index` with the painter's origin at the paper's top-left corner and `scale`
  // device pixels per report unit.
  void paintPage(QPainter& painter, int index, double scale) const;
  // Writes every page to a PDF file; a failed export leaves no file under that name.
  void exportToPdf(const QString& path, const QString& title = {}) const;
  // Paints pages first..last (0-based, -1 for the last page) on a printer or other paged device.
  void paintTo(QPagedPaintDevice& device, int first = 0, int last = -1) const;

  // Building, for the renderer.
  std::vector<ItemStyle>& mutableStyles() { return styles_; }
  PreparedPage& appendPage(PreparedPage page) { return pages_.emplace_back(std::move(page)); }
  PreparedPage& lastPage() { return pages_.back(); }

 private:
  std::vector<ItemStyle> styles_;
  std::vector<PreparedPage> pages_;
};

}  // namespace brivel::report
