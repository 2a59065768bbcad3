/*
 * Builds, copies, searches and stores the tree of pages, bands and objects that makes up a report
 * design. Each level owns the next through unique_ptr, so the raw pointers handed out stay good
 * only while their owner keeps the element. Name lookups ignore case and return the first match in
 * tree order, or null. Loading and saving pass through ReportTemplate as bytes, while data sets
 * and functions are bound separately and survive clearDesign().
 */
#include "platform/report/ReportModel.h"

#include <QFile>
#include <QSaveFile>

#include "platform/report/ReportTemplate.h"
#include "rtl/SaveFile.h"

namespace brivel::report {

// The colour is not carried over, since a QFont has none; whoever draws must set it.
QFont FontSpec::toFont(double scale) const {
  QFont font(family);
  font.setPointSizeF(size * scale);
  font.setBold(bold);
  font.setItalic(italic);
  font.setUnderline(underline);
  return font;
}

// Deep copy: clones keep their names, so a copy put in the same report would duplicate them.
// Members are listed by hand, and a new one must be added here too.
Band::Band(const Band& other)
    : name(other.name),
      kind(other.kind),
      height(other.height),
      stretched(other.stretched),
      dataSet(other.dataSet) {
  for (const auto& object : other.objects) objects.push_back(object->clone());
}

// Matches by address and destroys the object, so the pointer passed in dangles afterwards. An
// object of another band is left alone.
void Band::remove(const ReportObject* object) {
  std::erase_if(objects, [object](const auto& o) { return o.get() == object; });
}

Page::Page(const Page& other)
    : name(other.name),
      paperSize(other.paperSize),
      paperWidth(other.paperWidth),
      paperHeight(other.paperHeight),
      orientation(other.orientation),
      leftMargin(other.leftMargin),
      topMargin(other.topMargin),
      rightMargin(other.rightMargin),
      bottomMargin(other.bottomMargin) {
  for (const auto& band : other.bands) bands.push_back(std::make_unique<Band>(*band));
}

void Page::setPaperSize(int size) {
  struct Paper {
    int id;
    double width, height;
  };
  static constexpr Paper kPapers[] = {{1, 215.9, 279.4}, {5, 215.9, 355.6}, {9, 210, 297}, {8, 297, 420}};
  for (const Paper& p : kPapers) {
    if (p.id == size) {
      paperSize = size;
      paperWidth = p.width;
      paperHeight = p.height;
      return;
    }
  }
  // After A4, an unlisted size such as 7 is stored as 256 and the page stays 210 x 297.
  paperSize = 256;  // custom: dimensions stay as set
}

Band* Page::addBand(BandKind kind, QString bandName, double bandHeight) {
  auto band = std::make_unique<Band>();
  band->kind = kind;
  band->name = std::move(bandName);
  band->height = bandHeight;
  bands.push_back(std::move(band));
  return bands.back().get();
}

Band* Page::findBand(const QString& bandName) const {
  for (const auto& band : bands)
    if (band->name.compare(bandName, Qt::CaseInsensitive) == 0) return band.get();
  return nullptr;
}

Report::Report() = default;
Report::~Report() = default;

Page* Report::addPage(QString pageName) {
  auto page = std::make_unique<Page>();
  page->name = std::move(pageName);
  pages.push_back(std::move(page));
  return pages.back().get();
}

Page* Report::findPage(const QString& pageName) const {
  for (const auto& page : pages)
    if (page->name.compare(pageName, Qt::CaseInsensitive) == 0) return page.get();
  return nullptr;
}

Band* Report::findBand(const QString& bandName) const {
  for (const auto& page : pages)
    if (Band* band = page->findBand(bandName)) return band;
  return nullptr;
}

ReportObject* Report::findObject(const QString& objectName) const {
  for (const auto& page : pages)
    for (const auto& band : page->bands)
      for (const auto& object : band->objects)
        if (object->name.compare(objectName, Qt::CaseInsensitive) == 0) return object.get();
  return nullptr;
}

// The name is unique only within `report`, so `band` should belong to it; otherwise the next call
// cannot see this memo and gives the same name again.
Memo* AddMemo(Report& report, Band& band, const QString& text, double left, double top, double width,
              double height) {
  auto memo = std::make_unique<Memo>();
  memo->name = report.uniqueName(QStringLiteral("Memo"));
  memo->text = text;
  memo->left = left;
  memo->top = top;
  memo->width = width;
  memo->height = height;
  return band.add(std::move(memo));
}

// Objects, bands and pages share one name space. Gaps are filled: with Memo1 and Memo3 present the
// result is Memo2, so a deleted memo's name can return.
QString Report::uniqueName(const QString& prefix) const {
  for (int n = 1;; ++n) {
    const QString candidate = prefix + QString::number(n);
    if (!findObject(candidate) && !findBand(candidate) && !findPage(candidate)) return candidate;
  }
}

void Report::clearDesign() {
  pages.clear();
  dataSetNames.clear();
  variables.clear();
}

QByteArray Report::saveToBytes() const {
  return ReportTemplate::write(*this);
}

void Report::loadFromBytes(const QByteArray& bytes) {
  ReportTemplate::read(bytes, *this);
}

// QSaveFile replaces the target only on commit, which is reached once all bytes are written, so a
// failed write leaves the old file in place.
void Report::saveToFile(const QString& path) const {
  QSaveFile file(path);
  const QByteArray bytes = saveToBytes();
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !rtl::CommitWhole(file))
    throw rtl::EInOutError(QStringLiteral("No se pudo guardar el reporte en el archivo \"%1\".").arg(path));
}

void Report::loadFromFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw rtl::EInOutError(QStringLiteral("No se pudo abrir el archivo de reporte \"%1\".").arg(path));
  loadFromBytes(file.readAll());
}

// Binding a name again replaces the data set but keeps the spelling first listed. The set must
// outlive its use through this report.
void Report::addDataSet(const QString& userName, ReportDataSet* set) {
  bindings_[userName.toUpper()] = set;
  if (!dataSetNames.contains(userName, Qt::CaseInsensitive)) dataSetNames.append(userName);
}

ReportDataSet* Report::dataSet(const QString& userName) const {
  const auto it = bindings_.find(userName.toUpper());
  return it == bindings_.end() ? nullptr : it->second;
}

// A later registration replaces an earlier one of the same name. Pointers from findFunction() may
// dangle after this call, because the vector holds the functions by value.
void Report::registerFunction(UserFunction function) {
  std::erase_if(functions_, [&](const UserFunction& f) {
    return f.name.compare(function.name, Qt::CaseInsensitive) == 0;
  });
  functions_.push_back(std::move(function));
}

const UserFunction* Report::findFunction(const QString& functionName) const {
  for (const UserFunction& f : functions_)
    if (f.name.compare(functionName, Qt::CaseInsensitive) == 0) return &f;
  return nullptr;
}

}  // namespace brivel::report
