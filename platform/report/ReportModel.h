#pragma once
// The report model: a report has pages, a page has bands, a band has memos and pictures.
// Positions and sizes of bands and objects are in report units (96 per inch, 3.77953 per mm);
// paper sizes and margins are in millimetres.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "rtl/Exceptions.h"

namespace brivel::report {

class ReportDataSet;

inline constexpr double kUnitsPerMm = 3.77953;

// A design or template that cannot be used; the message says what is wrong.
class EReportError : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

enum class HAlign { Left, Center, Right, Block };
enum class VAlign { Top, Center, Bottom };
// None keeps the design height, Stretch grows to the text, MaxHeight takes the band's final height.
enum class StretchMode { None, Stretch, MaxHeight };
enum class BandKind { PageHeader, ColumnHeader, MasterData, PageFooter };
enum class Orientation { Portrait, Landscape };

enum FrameLine { FrameLeft = 1, FrameTop = 2, FrameRight = 4, FrameBottom = 8, FrameAll = 15 };

struct FontSpec {
  QString family = QStringLiteral("Arial");
  double size = 10;  // points
  bool bold = false;
  bool italic = false;
  bool underline = false;
  QColor color = Qt::black;

  // A font whose point size draws at `size` points on a painter scaled to report units.
  QFont toFont(double scale = 1.0) const;
  bool operator==(const FontSpec&) const = default;
};

class ReportObject {
 public:
  enum class Kind { Memo, Picture };
  virtual ~ReportObject() = default;
  virtual Kind kind() const = 0;
  virtual std::unique_ptr<ReportObject> clone() const = 0;

  QString name;
  double left = 0, top = 0, width = 94.5, height = 18.9;
  StretchMode stretch = StretchMode::None;
  // A data-bound object shows this field of the named data set.
  QString dataSet;
  QString dataField;
};

class Memo final : public ReportObject {
 public:
  Kind kind() const override { return Kind::Memo; }
  std::unique_ptr<ReportObject> clone() const override { return std::make_unique<Memo>(*this); }
  // The text as a designer shows it: a data-bound memo reads as its field expression, which
  // prints the same.
  QString designText() const {
    return dataField.isEmpty() ? text : QStringLiteral("[%1.\"%2\"]").arg(dataSet, dataField);
  }

  // Literal text with expressions in square brackets; ignored when the memo is data-bound.
  QString text;
  FontSpec font;
  HAlign hAlign = HAlign::Left;
  VAlign vAlign = VAlign::Top;
  bool wordWrap = true;
  int frame = 0;  // FrameLine flags
  double frameWidth = 1;
  QColor frameColor = Qt::black;
  QColor background;  // invalid: transparent
};

class Picture final : public ReportObject {
 public:
  Kind kind() const override { return Kind::Picture; }
  std::unique_ptr<ReportObject> clone() const override { return std::make_unique<Picture>(*this); }

  bool center = true;
  bool keepAspect = true;
  QByteArray image;  // a fixed picture (PNG/BMP/JPEG bytes) when not data-bound
};

class Band {
 public:
  Band() = default;
  Band(const Band& other);
  Band& operator=(const Band&) = delete;

  // Owns the object; returns it.
  template <class T>
  T* add(std::unique_ptr<T> object) {
    T* raw = object.get();
    objects.push_back(std::move(object));
    return raw;
  }
  void remove(const ReportObject* object);

  QString name;
  BandKind kind = BandKind::MasterData;
  double height = 18.9;
  bool stretched = false;
  QString dataSet;  // master data only
  std::vector<std::unique_ptr<ReportObject>> objects;
};

class Page {
 public:
  Page() = default;
  Page(const Page& other);
  Page& operator=(const Page&) = delete;

  // Sets a known paper size (1 letter, 9 A4, 5 legal) with its dimensions in portrait.
  void setPaperSize(int paperSize);
  // Width and height as printed, i.e. swapped for landscape.
  double printedWidth() const { return orientation == Orientation::Portrait ? paperWidth : paperHeight; }
  double printedHeight() const { return orientation == Orientation::Portrait ? paperHeight : paperWidth; }
  // Width between the margins, in report units.
  double usableWidth() const { return (printedWidth() - leftMargin - rightMargin) * kUnitsPerMm; }

  Band* addBand(BandKind kind, QString name, double height);
  Band* findBand(const QString& name) const;

  QString name = QStringLiteral("Page1");
  int paperSize = 1;
  double paperWidth = 215.9, paperHeight = 279.4;
  Orientation orientation = Orientation::Portrait;
  double leftMargin = 10, topMargin = 10, rightMargin = 10, bottomMargin = 10;
  std::vector<std::unique_ptr<Band>> bands;
};

struct ReportVariable {
  QString category;
  QString name;
  QString value;  // default value when the get-value handler does not answer
  bool operator==(const ReportVariable&) const = default;
};

// A function that designs may call in expressions, registered by the code that owns the report.
struct UserFunction {
  QString name;
  QString declaration;  // e.g. "Function ValorEscrito(pExValor:Extended):string;"
  QString category;
  QString description;
  std::function<QVariant(const QVariantList&)> call;  // empty: the report's user-function handler
};

// The report: a design (pages, data-set names, variables) plus the bindings and handlers the
// owning code supplies (data sets by user name, get-value handler, user functions). Only the
// design is stored in a template.
class Report {
 public:
  Report();
  ~Report();
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  // Design -------------------------------------------------------------------------------------
  Page* addPage(QString name = QStringLiteral("Page1"));
  Page* findPage(const QString& name) const;
  Band* findBand(const QString& name) const;
  ReportObject* findObject(const QString& name) const;
  // A component name not used yet in the design: prefix followed by the first free number.
  QString uniqueName(const QString& prefix) const;
  // Empties the design (pages, data-set names, variables); bindings and handlers stay.
  void clearDesign();

  QString name;
  std::vector<std::unique_ptr<Page>> pages;
  QStringList dataSetNames;  // the data sets the design reads, by user name
  std::vector<ReportVariable> variables;

  // Template (the engine's own XML format) ----------------------------------------------------
  QByteArray saveToBytes() const;
  // Replaces the design with the one in the bytes; the report is unchanged when they are invalid.
  void loadFromBytes(const QByteArray& bytes);
  void saveToFile(const QString& path) const;
  void loadFromFile(const QString& path);

  // Bindings ------------------------------------------------------------------------------------
  // Binds a data set under its user name and lists the name in the design. Not owned.
  void addDataSet(const QString& userName, ReportDataSet* dataSet);
  ReportDataSet* dataSet(const QString& userName) const;

  void registerFunction(UserFunction function);
  const UserFunction* findFunction(const QString& name) const;

  // Asked for every variable a design names; leaves `value` invalid when it does not answer.
  std::function<void(const QString& name, QVariant& value)> onGetValue;
  // Answers registered functions that carry no callable of their own.
  std::function<QVariant(const QString& name, const QVariantList& args)> onUserFunction;
  // Called when the designer saves (instead of asking for a file).
  std::function<void(Report&)> onDesignerSave;

  // Pictures of [DATE] and [TIME] in the classic syntax ("dd/mm/yyyy", "hh:nn:ss"); empty means
  // the system's short date and long time formats.
  QString dateFormat;
  QString timeFormat;

 private:
  std::map<QString, ReportDataSet*> bindings_;  // by upper-cased user name
  std::vector<UserFunction> functions_;
};

// A new memo "MemoN" of `report` on `band`, holding `text`, at the given place (report units).
Memo* AddMemo(Report& report, Band& band, const QString& text, double left, double top, double width,
              double height);

}  // namespace brivel::report
