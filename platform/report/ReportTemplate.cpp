/*
 * Converts a report design to XML and back. The write functions go down from report to page, band
 * and object, and Reader goes down the same tree, pulling from one QXmlStreamReader whose current
 * position all its methods share. Values live in attributes, except picture bytes, which are
 * element text. The enum tables and the small formatters serve as a pair with Reader's parsers, so
 * an attribute added on one side needs its counterpart on the other. Invalid input leaves Reader
 * as an EReportError.
 */
#include "platform/report/ReportTemplate.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <array>
#include <climits>
#include <cmath>
#include <utility>

#include "platform/report/ReportExpression.h"
#include "platform/report/ReportModel.h"

namespace brivel::report {
namespace {

const QString kRoot = QStringLiteral("BrivelReport");
// Reader accepts exactly this number, so raising it makes templates already stored unreadable
// unless readInto learns to take the older number too.
constexpr int kVersion = 1;

// An enumerator without a row in its table gives an empty text, which enumValue refuses on
// reading, so a new enumerator needs its row here before it is saved.
template <class E, std::size_t N>
QString enumText(const std::array<std::pair<E, const char*>, N>& table, E value) {
  for (const auto& [e, text] : table)
    if (e == value) return QString::fromLatin1(text);
  return {};
}

// The match is exact and case-sensitive. A missing attribute arrives as an empty text, matches no
// row and throws, so enum attributes are mandatory.
template <class E, std::size_t N>
E enumValue(const std::array<std::pair<E, const char*>, N>& table, QStringView text, const char* what) {
  for (const auto& [e, t] : table)
    if (text == QLatin1String(t)) return e;
  throw EReportError(
      QStringLiteral("Plantilla de reporte inválida: valor \"%1\" no reconocido en %2.").arg(text, what));
}

constexpr std::array<std::pair<BandKind, const char*>, 4> kBandKinds{
    {{BandKind::PageHeader, "pageHeader"},
     {BandKind::ColumnHeader, "columnHeader"},
     {BandKind::MasterData, "masterData"},
     {BandKind::PageFooter, "pageFooter"}}};
constexpr std::array<std::pair<HAlign, const char*>, 4> kHAligns{
    {{HAlign::Left, "left"}, {HAlign::Center, "center"}, {HAlign::Right, "right"}, {HAlign::Block, "block"}}};
constexpr std::array<std::pair<VAlign, const char*>, 3> kVAligns{
    {{VAlign::Top, "top"}, {VAlign::Center, "center"}, {VAlign::Bottom, "bottom"}}};
constexpr std::array<std::pair<StretchMode, const char*>, 3> kStretch{
    {{StretchMode::None, "none"}, {StretchMode::Stretch, "stretch"}, {StretchMode::MaxHeight, "maxHeight"}}};
constexpr std::array<std::pair<Orientation, const char*>, 2> kOrientations{
    {{Orientation::Portrait, "portrait"}, {Orientation::Landscape, "landscape"}}};

// Writes the fewest digits that read back as the same double, with a decimal point whatever the
// system's locale: 18.9 is stored as "18.9". Repeated saving and loading therefore does not drift.
QString num(double v) {
  return QString::number(v, 'g', QLocale::FloatingPointShortest);
}
QString flag(bool b) {
  return b ? QStringLiteral("1") : QStringLiteral("0");
}
// An invalid colour, which means transparent for a background, becomes an empty text that
// Reader::colour turns back into an invalid colour. The ARGB form keeps the alpha: opaque black is
// "#ff000000".
QString color(const QColor& c) {
  return c.isValid() ? c.name(QColor::HexArgb) : QString();
}

bool writableXmlText(const QString& t) {
  for (qsizetype i = 0; i < t.size(); ++i) {
    const char16_t c = t.at(i).unicode();
    // A character beyond the 16-bit range takes two units. The pair is accepted as a whole and
    // stepped over here, so any surrogate that reaches the next test is a lone one.
    if (QChar::isHighSurrogate(c) && i + 1 < t.size() && QChar::isLowSurrogate(t.at(i + 1).unicode())) {
      ++i;
      continue;
    }
    if (QChar::isSurrogate(c) || c == 0xFFFE || c == 0xFFFF) return false;
    if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') return false;
  }
  return true;
}

// Writing -----------------------------------------------------------------------------------------

void writeObjectCommon(QXmlStreamWriter& w, const ReportObject& o) {
  // QXmlStreamWriter takes attributes only right after the start tag, so this runs before any
  // content is written; writePicture depends on that for its image text.
  w.writeAttribute("name", o.name);
  w.writeAttribute("left", num(o.left));
  w.writeAttribute("top", num(o.top));
  w.writeAttribute("width", num(o.width));
  w.writeAttribute("height", num(o.height));
  w.writeAttribute("stretch", enumText(kStretch, o.stretch));
  w.writeAttribute("dataSet", o.dataSet);
  w.writeAttribute("dataField", o.dataField);
}

void writeMemo(QXmlStreamWriter& w, const Memo& m) {
  w.writeStartElement("Memo");
  writeObjectCommon(w, m);
  w.writeAttribute("fontName", m.font.family);
  w.writeAttribute("fontSize", num(m.font.size));
  w.writeAttribute("bold", flag(m.font.bold));
  w.writeAttribute("italic", flag(m.font.italic));
  w.writeAttribute("underline", flag(m.font.underline));
  w.writeAttribute("fontColor", color(m.font.color));
  w.writeAttribute("hAlign", enumText(kHAligns, m.hAlign));
  w.writeAttribute("vAlign", enumText(kVAligns, m.vAlign));
  w.writeAttribute("wordWrap", flag(m.wordWrap));
  w.writeAttribute("frame", QString::number(m.frame));
  w.writeAttribute("frameWidth", num(m.frameWidth));
  w.writeAttribute("frameColor", color(m.frameColor));
  w.writeAttribute("background", color(m.background));
  w.writeAttribute("text", m.text);  // an attribute keeps carriage returns
  w.writeEndElement();
}

void writePicture(QXmlStreamWriter& w, const Picture& p) {
  w.writeStartElement("Picture");
  writeObjectCommon(w, p);
  w.writeAttribute("center", flag(p.center));
  w.writeAttribute("keepAspect", flag(p.keepAspect));
  // Base64 turns arbitrary image bytes into characters XML can hold; an empty image gives empty
  // text and reads back empty.
  w.writeCharacters(QString::fromLatin1(p.image.toBase64()));
  w.writeEndElement();
}

void writeBand(QXmlStreamWriter& w, const Band& b) {
  w.writeStartElement("Band");
  w.writeAttribute("name", b.name);
  w.writeAttribute("kind", enumText(kBandKinds, b.kind));
  w.writeAttribute("height", num(b.height));
  w.writeAttribute("stretched", flag(b.stretched));
  w.writeAttribute("dataSet", b.dataSet);
  // Objects are written in vector order and read back in that order. The else branch casts without
  // a test, so a third object kind would need its own branch here and in readObjects.
  for (const auto& o : b.objects) {
    if (o->kind() == ReportObject::Kind::Memo)
      writeMemo(w, static_cast<const Memo&>(*o));
    else
      writePicture(w, static_cast<const Picture&>(*o));
  }
  w.writeEndElement();
}

void writePage(QXmlStreamWriter& w, const Page& p) {
  w.writeStartElement("Page");
  w.writeAttribute("name", p.name);
  w.writeAttribute("paperSize", QString::number(p.paperSize));
  w.writeAttribute("paperWidth", num(p.paperWidth));
  w.writeAttribute("paperHeight", num(p.paperHeight));
  w.writeAttribute("orientation", enumText(kOrientations, p.orientation));
  w.writeAttribute("leftMargin", num(p.leftMargin));
  w.writeAttribute("topMargin", num(p.topMargin));
  w.writeAttribute("rightMargin", num(p.rightMargin));
  w.writeAttribute("bottomMargin", num(p.bottomMargin));
  for (const auto& b : p.bands) writeBand(w, *b);
  w.writeEndElement();
}

// Reading -----------------------------------------------------------------------------------------

class Reader {
 public:
  explicit Reader(const QByteArray& bytes) : r_(bytes) {}

  // Fills `into` as it goes, so a failure midway leaves it partly filled; ReportTemplate::read
  // passes a scratch report for that reason. A missing version reads as 0 and is refused.
  void readInto(Report& into) {
    if (!readRoot()) fail(QStringLiteral("no es una plantilla de reporte"));
    if (r_.attributes().value("version").toInt() != kVersion) fail(QStringLiteral("versión no soportada"));
    into.name = text("name");
    // Each branch must leave the reader on the end tag of its element, or the next step would go
    // down into its children. skipCurrentElement does that here, and readPage does it by looping
    // to the end of the page.
    while (r_.readNextStartElement()) {
      if (r_.name() == QLatin1String("DataSet")) {
        into.dataSetNames.append(text("name"));
        r_.skipCurrentElement();
      } else if (r_.name() == QLatin1String("Variable")) {
        into.variables.push_back({text("category"), text("name"), text("value")});
        r_.skipCurrentElement();
      } else if (r_.name() == QLatin1String("Page")) {
        readPage(*into.addPage(text("name")));
      } else {
        unexpected();
      }
    }
    // readNextStartElement returns false for malformed XML as well as for an end tag. The nested
    // loops then just stop, and a truncated template is noticed here.
    if (r_.hasError()) fail(r_.errorString());
  }

 private:
  [[noreturn]] void fail(const QString& why) {
    throw EReportError(
        QStringLiteral("Plantilla de reporte inválida (línea %1): %2.").arg(r_.lineNumber()).arg(why));
  }
  // Moves to the root element. A design is plain data: a DTD, with the entities it could declare,
  // is refused.
  bool readRoot() {
    // Steps token by token because readNextStartElement would pass over a DTD without reporting
    // it. Input that ends or breaks before a start element gives false, as does a different root.
    while (!r_.atEnd()) {
      const QXmlStreamReader::TokenType token = r_.readNext();
      if (token == QXmlStreamReader::DTD) fail(QStringLiteral("no se admiten declaraciones DTD"));
      if (token == QXmlStreamReader::StartElement) return r_.name() == kRoot;
    }
    return false;
  }
  [[noreturn]] void unexpected() { fail(QStringLiteral("elemento \"%1\" no reconocido").arg(r_.name())); }

  // A text the writer could not write back (a lone surrogate, a character XML does not allow, as
  // a declared encoding the reader cannot decode may leave) makes the design invalid.
  QString text(const char* attribute) {
    // A missing attribute reads as an empty text and is accepted, unlike a missing number or enum
    // value.
    QString t = r_.attributes().value(attribute).toString();
    if (!writableXmlText(t)) fail(QStringLiteral("carácter no válido en \"%1\"").arg(attribute));
    return t;
  }
  // Any value but "1", including a missing attribute or "true", reads as false without an error.
  bool boolean(const char* attribute) { return r_.attributes().value(attribute) == QLatin1String("1"); }
  double number(const char* attribute) {
    bool ok = false;
    const double v = r_.attributes().value(attribute).toDouble(&ok);
    // A missing attribute fails because an empty text is not a number. The finite test is needed
    // because Qt converts "inf" and "nan" successfully.
    if (!ok || !std::isfinite(v)) fail(QStringLiteral("número inválido en \"%1\"").arg(attribute));
    return v;
  }
  int integer(const char* attribute) {
    const double v = number(attribute);
    // The range is tested before the cast, since converting an out-of-range double to int is
    // undefined. Fractions are cut off: "9.7" gives 9.
    if (v < INT_MIN || v > INT_MAX) fail(QStringLiteral("número fuera de rango en \"%1\"").arg(attribute));
    return int(v);
  }
  QColor colour(const char* attribute) {
    const QString t = text(attribute);
    if (t.isEmpty()) return {};
    QColor c = QColor::fromString(t);
    if (!c.isValid()) fail(QStringLiteral("color inválido en \"%1\"").arg(attribute));
    return c;
  }

  void readPage(Page& page) {
    // The page's own attributes are read before the loop, because moving to the first band
    // replaces what r_.attributes() returns.
    page.paperSize = integer("paperSize");
    page.paperWidth = number("paperWidth");
    page.paperHeight = number("paperHeight");
    page.orientation = enumValue(kOrientations, r_.attributes().value("orientation"), "orientation");
    page.leftMargin = number("leftMargin");
    page.topMargin = number("topMargin");
    page.rightMargin = number("rightMargin");
    page.bottomMargin = number("bottomMargin");
    if (page.paperWidth <= 0 || page.paperHeight <= 0) fail(QStringLiteral("tamaño de papel inválido"));
    while (r_.readNextStartElement()) {
      if (r_.name() != QLatin1String("Band")) unexpected();
      // addBand puts the band in the page before its remaining attributes and objects are read;
      // the reference is used to complete it.
      Band& band = *page.addBand(enumValue(kBandKinds, r_.attributes().value("kind"), "kind"), text("name"),
                                 number("height"));
      band.stretched = boolean("stretched");
      band.dataSet = text("dataSet");
      readObjects(band);
    }
  }

  void readCommon(ReportObject& o) {
    o.name = text("name");
    o.left = number("left");
    o.top = number("top");
    o.width = number("width");
    o.height = number("height");
    o.stretch = enumValue(kStretch, r_.attributes().value("stretch"), "stretch");
    o.dataSet = text("dataSet");
    o.dataField = text("dataField");
  }

  void readObjects(Band& band) {
    while (r_.readNextStartElement()) {
      if (r_.name() == QLatin1String("Memo")) {
        auto m = std::make_unique<Memo>();
        readCommon(*m);
        m->font.family = text("fontName");
        m->font.size = number("fontSize");
        m->font.bold = boolean("bold");
        m->font.italic = boolean("italic");
        m->font.underline = boolean("underline");
        m->font.color = colour("fontColor");
        m->hAlign = enumValue(kHAligns, r_.attributes().value("hAlign"), "hAlign");
        m->vAlign = enumValue(kVAligns, r_.attributes().value("vAlign"), "vAlign");
        m->wordWrap = boolean("wordWrap");
        // Drops bits that are not FrameLine flags: 19 (16 + 2 + 1) becomes 3, left and top.
        m->frame = integer("frame") & FrameAll;
        m->frameWidth = number("frameWidth");
        m->frameColor = colour("frameColor");
        m->background = colour("background");
        m->text = text("text");
        // Moves to the memo's end tag, ignoring any children. The attributes are gone after this,
        // so every read of them has to come before.
        r_.skipCurrentElement();
        // Checks that the expressions parse, not that the data sets or functions they name exist;
        // that needs a report with its bindings. The error is thrown again through fail to add the
        // template line.
        try {
          ReportExpression::checkSyntax(m->text);
        } catch (const EReportError& e) {
          fail(e.Message());
        }
        band.add(std::move(m));
      } else if (r_.name() == QLatin1String("Picture")) {
        auto p = std::make_unique<Picture>();
        readCommon(*p);
        p->center = boolean("center");
        p->keepAspect = boolean("keepAspect");
        // readElementText stops at the end tag, so no skip is needed. A child element inside the
        // picture raises a reader error, which readInto reports at the end.
        p->image = QByteArray::fromBase64(r_.readElementText().toLatin1());
        band.add(std::move(p));
      } else {
        unexpected();
      }
    }
  }

  QXmlStreamReader r_;
};

}  // namespace

QByteArray ReportTemplate::write(const Report& report) {
  QByteArray bytes;
  QXmlStreamWriter w(&bytes);
  w.setAutoFormatting(true);
  w.setAutoFormattingIndent(1);
  w.writeStartDocument();
  w.writeStartElement(kRoot);
  w.writeAttribute("version", QString::number(kVersion));
  w.writeAttribute("name", report.name);
  for (const QString& name : report.dataSetNames) {
    // An empty element needs no writeEndElement; attributes written next still belong to it until
    // something else is written.
    w.writeEmptyElement("DataSet");
    w.writeAttribute("name", name);
  }
  for (const ReportVariable& v : report.variables) {
    w.writeEmptyElement("Variable");
    w.writeAttribute("category", v.category);
    w.writeAttribute("name", v.name);
    w.writeAttribute("value", v.value);
  }
  for (const auto& page : report.pages) writePage(w, *page);
  w.writeEndElement();
  w.writeEndDocument();
  return bytes;
}

void ReportTemplate::read(const QByteArray& bytes, Report& report) {
  // Everything is parsed into a scratch report first, so an exception leaves `report` as it was.
  Report parsed;
  Reader(bytes).readInto(parsed);
  report.name = parsed.name;
  // Replacing the pages destroys the old ones, so Page, Band and ReportObject pointers taken from
  // the report before are no longer valid. Bindings, functions, handlers and the date and time
  // formats are not touched.
  report.pages = std::move(parsed.pages);
  report.dataSetNames = parsed.dataSetNames;
  report.variables = std::move(parsed.variables);
}

}  // namespace brivel::report
