/*
 * Turns a report design and its data into pages of positioned items. Layout::run first compiles
 * and checks the design's memos, then opens an output page per design page, walks the rows of its
 * master bands and closes the page with its footer. A band goes through measure, which evaluates
 * its objects and settles their heights relative to the band's top, and then place, which shifts
 * them to the running position on the current page. That position and the page limits are shared
 * members set by startPage, so it has to come before anything is placed.
 */
#include "platform/report/ReportRenderer.h"

#include <QFontMetricsF>
#include <QImage>
#include <algorithm>
#include <unordered_map>

#include "platform/report/ReportDataSet.h"
#include "platform/report/ReportExpression.h"
#include "platform/report/ReportModel.h"

namespace brivel::report {
namespace {

constexpr double kGapX = 2, kGapY = 1;  // inner padding of a memo

int textFlags(const Memo& memo) {
  int flags = 0;
  switch (memo.hAlign) {
    case HAlign::Left:
      flags |= Qt::AlignLeft;
      break;
    case HAlign::Center:
      flags |= Qt::AlignHCenter;
      break;
    case HAlign::Right:
      flags |= Qt::AlignRight;
      break;
    case HAlign::Block:
      flags |= Qt::AlignJustify;
      break;
  }
  switch (memo.vAlign) {
    case VAlign::Top:
      flags |= Qt::AlignTop;
      break;
    case VAlign::Center:
      flags |= Qt::AlignVCenter;
      break;
    case VAlign::Bottom:
      flags |= Qt::AlignBottom;
      break;
  }
  if (memo.wordWrap) flags |= Qt::TextWordWrap;
  return flags;
}

// Picture blobs hold image file bytes, possibly behind the graphic class name that older
// clients stored first (a length byte and a name such as "TBitmap").
QImage decodePicture(const QByteArray& bytes) {
  QImage image = QImage::fromData(bytes);
  const int nameLength = bytes.isEmpty() ? 0 : quint8(bytes[0]);
  // Tried only when the plain bytes are no image. With the name "TBitmap" the length byte is 7, so
  // the picture starts at byte 8.
  if (image.isNull() && nameLength > 1 && nameLength < 64 && bytes.size() > nameLength + 1 && bytes[1] == 'T')
    image = QImage::fromData(bytes.mid(nameLength + 1));
  return image;
}

class Layout {
 public:
  Layout(const Report& report, QDateTime started) : report_(report) {
    context_.report = &report;
    context_.started = std::move(started);
    // Text is measured in report units: 96 dots per inch.
    measureDevice_.setDotsPerMeterX(3780);
    // 3780 dots per metre * 0.0254 = 96.01 per inch. Set before styleFor creates font metrics,
    // which take the resolution from this device.
    measureDevice_.setDotsPerMeterY(3780);
  }

  PreparedReport run() {
    compileAll();
    for (const auto& page : report_.pages) {
      startPage(*page);
      for (const auto& band : page->bands)
        if (band->kind == BandKind::MasterData) printMaster(*page, *band);
      finishPage(*page);
    }
    return std::move(out_);
  }

 private:
  struct CompiledMemo {
    CompiledText text;
    int style = 0;
  };
  // A band evaluated for one row, its items relative to the band's top.
  struct Instance {
    std::vector<PreparedItem> items;
    double height = 0;
  };
  // A memo whose text is known but whose rectangle must wait for the band's final height. needed
  // is the height of its text with padding; advance is the text's width and counts only for a
  // single line.
  struct Pending {
    const Memo* memo;
    PreparedItem item;
    double needed;
    double advance;
  };

  // An empty field checks the data set alone. Passing this check is what lets memoText and
  // pictureImage use the set without a null test.
  void requireField(const QString& setName, const QString& field) {
    const ReportDataSet* set = report_.dataSet(setName);
    if (!set)
      throw EReportError(
          QStringLiteral(
              "El diseño del reporte nombra el conjunto de datos \"%1\", que el reporte no ofrece.")
              .arg(setName));
    if (!field.isEmpty() && !set->hasField(field))
      throw EReportError(
          QStringLiteral("El diseño del reporte nombra el campo \"%1\" de \"%2\", que el reporte no ofrece.")
              .arg(field, setName));
  }

  // Covers all design pages before anything is laid out, so a bad name on the last one stops the
  // run at once. compiled_ is keyed by the memo's address, so the design must not change during
  // the run.
  void compileAll() {
    for (const auto& page : report_.pages) {
      for (const auto& band : page->bands) {
        if (band->kind == BandKind::MasterData && !band->dataSet.isEmpty()) requireField(band->dataSet, {});
        for (const auto& object : band->objects) {
          if (!object->dataSet.isEmpty()) requireField(object->dataSet, object->dataField);
          if (object->kind() != ReportObject::Kind::Memo) continue;
          const Memo& memo = static_cast<const Memo&>(*object);
          CompiledMemo compiled{ReportExpression::compile(memo.text), styleFor(memo)};
          compiled.text.validate(report_);
          compiled_.emplace(&memo, std::move(compiled));
        }
      }
    }
  }

  // Memos that look alike share one entry. Styles and metrics are appended together, so one index
  // fits both lists.
  int styleFor(const Memo& memo) {
    ItemStyle style{memo.font,       textFlags(memo), memo.frame,
                    memo.frameWidth, memo.frameColor, memo.background};
    for (std::size_t i = 0; i < out_.mutableStyles().size(); ++i) {
      const ItemStyle& s = out_.mutableStyles()[i];
      if (s.font == style.font && s.textFlags == style.textFlags && s.frame == style.frame &&
          s.frameWidth == style.frameWidth && s.frameColor == style.frameColor &&
          s.background == style.background)
        return int(i);
    }
    out_.mutableStyles().push_back(style);
    metrics_.push_back(std::make_unique<QFontMetricsF>(style.font.toFont(), &measureDevice_));
    return int(out_.mutableStyles().size() - 1);
  }

  // A bound field wins over the memo's own text, and prints blank once its data set is past the
  // last row.
  QString memoText(const Memo& memo, const CompiledMemo& compiled) const {
    if (!memo.dataSet.isEmpty() && !memo.dataField.isEmpty()) {
      const ReportDataSet* set = report_.dataSet(memo.dataSet);
      return set->eof() ? QString() : set->displayText(memo.dataField);
    }
    return compiled.text.isLiteral() ? memo.text : compiled.text.evaluate(context_);
  }

  QImage pictureImage(const Picture& picture) {
    QByteArray bytes = picture.image;
    if (!picture.dataSet.isEmpty() && !picture.dataField.isEmpty()) {
      const ReportDataSet* set = report_.dataSet(picture.dataSet);
      bytes = set->eof() ? QByteArray() : set->value(picture.dataField).toByteArray();
    }
    if (bytes.isEmpty()) return {};
    // Remembers one picture, so a logo repeated row after row is decoded once; two different
    // pictures in turn are decoded each time.
    if (bytes != lastPictureBytes_) {
      lastPictureBytes_ = bytes;
      lastPicture_ = decodePicture(bytes);
    }
    return lastPicture_;
  }

  PreparedItem pictureItem(const Picture& picture) {
    PreparedItem item;
    item.image = pictureImage(picture);
    QRectF rect(picture.left, picture.top, picture.width, picture.height);
    if (!item.image.isNull() && picture.keepAspect) {
      QSizeF size = QSizeF(item.image.size()).scaled(rect.size(), Qt::KeepAspectRatio);
      QPointF at =
          picture.center ? rect.center() - QPointF(size.width() / 2, size.height() / 2) : rect.topLeft();
      rect = QRectF(at, size);
    }
    item.rect = rect;
    return item;
  }

  // Works in two passes, because a MaxHeight memo can only be sized when all the others have had
  // their say in the band's height. The band starts at its design height and never shrinks.
  // Pictures enter the items first, memos after the second pass, whatever their order in the
  // design.
  Instance measure(const Band& band) {
    Instance instance;
    std::vector<Pending> memos;
    double height = band.height;
    for (const auto& object : band.objects) {
      if (object->kind() == ReportObject::Kind::Picture) {
        instance.items.push_back(pictureItem(static_cast<const Picture&>(*object)));
        continue;
      }
      const Memo& memo = static_cast<const Memo&>(*object);
      const CompiledMemo& compiled = compiled_.at(&memo);
      Pending p{&memo, {}, memo.height, 0};
      p.item.style = compiled.style;
      p.item.text = memoText(memo, compiled);
      const QFontMetricsF& fm = *metrics_[compiled.style];
      const double available = memo.width - 2 * kGapX;
      if (!p.item.text.contains(QLatin1Char('\n')) &&
          (p.advance = fm.horizontalAdvance(p.item.text)) <= available) {
        p.item.singleLine = true;
        p.needed = fm.height() + 2 * kGapY;
      } else {
        const QRectF bounds(0, 0, std::max(available, 1.0), 1e9);
        p.needed = fm.boundingRect(bounds, textFlags(memo), p.item.text).height() + 2 * kGapY;
      }
      if (band.stretched && memo.stretch != StretchMode::None)
        height = std::max(height, memo.top + std::max(memo.height, p.needed));
      memos.push_back(std::move(p));
    }
    for (Pending& p : memos) finishMemo(p, height);
    instance.height = height;
    for (Pending& p : memos) instance.items.push_back(std::move(p.item));
    return instance;
  }

  // Stretch follows the memo's own text and MaxHeight runs down to the band's bottom: at top 5 in
  // a band of 45 it becomes 40 high. Wrapped text needs only the rectangle; a single line also
  // gets its baseline here.
  void finishMemo(Pending& p, double bandHeight) {
    const Memo& memo = *p.memo;
    double h = memo.height;
    if (memo.stretch == StretchMode::Stretch) h = std::max(h, p.needed);
    if (memo.stretch == StretchMode::MaxHeight) h = std::max(h, bandHeight - memo.top);
    p.item.rect = QRectF(memo.left, memo.top, memo.width, h);
    if (!p.item.singleLine) return;
    const QFontMetricsF& fm = *metrics_[p.item.style];
    double x = memo.left + kGapX;
    if (memo.hAlign == HAlign::Center) x = memo.left + (memo.width - p.advance) / 2;
    if (memo.hAlign == HAlign::Right) x = memo.left + memo.width - kGapX - p.advance;
    double y = memo.top + kGapY + fm.ascent();
    // With top 10, h 30, font height 12 and ascent 9 the baseline is 10 + 9 + 9 = 28.
    if (memo.vAlign == VAlign::Center) y = memo.top + (h - fm.height()) / 2 + fm.ascent();
    if (memo.vAlign == VAlign::Bottom) y = memo.top + h - kGapY - fm.descent();
    p.item.baseline = QPointF(x, y);
  }

  void place(Instance&& instance, double y) {
    PreparedPage& page = out_.lastPage();
    const QPointF offset(left_, y);
    for (PreparedItem& item : instance.items) {
      item.rect.translate(offset);
      item.baseline += offset;
      page.items.push_back(std::move(item));
    }
  }

  void printBands(const Page& page, BandKind kind) {
    for (const auto& band : page.bands) {
      if (band->kind != kind) continue;
      Instance instance = measure(*band);
      const double h = instance.height;
      place(std::move(instance), y_);
      y_ += h;
    }
  }

  void startPage(const Page& page) {
    PreparedPage prepared;
    prepared.widthMm = page.printedWidth();
    prepared.heightMm = page.printedHeight();
    out_.appendPage(std::move(prepared));
    // Set before the headers are printed, as their text may use the page number.
    context_.page = out_.pageCount();
    left_ = page.leftMargin * kUnitsPerMm;
    y_ = page.topMargin * kUnitsPerMm;
    double footer = 0;
    for (const auto& band : page.bands)
      if (band->kind == BandKind::PageFooter) footer += band->height;
    pageBottom_ = (page.printedHeight() - page.bottomMargin) * kUnitsPerMm;
    bottom_ = pageBottom_ - footer;
    printBands(page, BandKind::PageHeader);
    printBands(page, BandKind::ColumnHeader);
    // Where rows begin on this page; printMaster compares y_ with it to tell an empty page.
    contentTop_ = y_;
  }

  void finishPage(const Page& page) {
    double footer = 0;
    for (const auto& band : page.bands)
      if (band->kind == BandKind::PageFooter) footer += band->height;
    // Pins the footer to the bottom of the page, however far the rows came.
    y_ = pageBottom_ - footer;
    printBands(page, BandKind::PageFooter);
  }

  // Nothing is printed for a band without a data set. The rows are walked on the report's own data
  // set, which is left at its end.
  void printMaster(const Page& page, const Band& band) {
    ReportDataSet* set = band.dataSet.isEmpty() ? nullptr : report_.dataSet(band.dataSet);
    if (!set) return;
    context_.line = 0;
    for (set->first(); !set->eof(); set->next()) {
      ++context_.line;
      Instance instance = measure(band);
      // A band taller than an empty page is still printed, clipped by the paper.
      if (y_ + instance.height > bottom_ && y_ > contentTop_) {
        // With bottom_ at 1000 and y_ at 980, a band of 30 moves to the next page. The footer has
        // to go out first, as place writes to the last page of out_; the data set stays on the
        // same row.
        finishPage(page);
        startPage(page);
        instance = measure(band);  // [PAGE#] may appear in the band
      }
      const double h = instance.height;
      place(std::move(instance), y_);
      y_ += h;
    }
  }

  const Report& report_;
  EvaluationContext context_;
  QImage measureDevice_{1, 1, QImage::Format_ARGB32};
  std::vector<std::unique_ptr<QFontMetricsF>> metrics_;
  std::unordered_map<const Memo*, CompiledMemo> compiled_;
  QByteArray lastPictureBytes_;
  QImage lastPicture_;
  PreparedReport out_;
  double left_ = 0, y_ = 0, bottom_ = 0, pageBottom_ = 0, contentTop_ = 0;
};

}  // namespace

PreparedReport ReportRenderer::prepare(const Report& report, QDateTime started) {
  return Layout(report, std::move(started)).run();
}

}  // namespace brivel::report
