/*
 * Turns a set of stored notes into flat text rows and builds the page that prints them. NotesRows
 * runs first and folds each note record into six ready-made strings. DesignNotes then places memos
 * that know their column only by name, so the two halves meet through the column names and the
 * shared data set name. Neither half formats on behalf of the other: the page prints what the rows
 * contain.
 */
#include "NotesReport.h"

#include <QDateTime>
#include <memory>

#include "platform/db/TDataSet.h"

using namespace brivel::report;

namespace halvet {

namespace {

// Memo height and vertical step of the layout: the page header is 4 * 17 = 68 high, and its
// right-hand memos start at 740.4 - 150 = 590.4.
constexpr double kLine = 17;
constexpr double kWidth = 740.4;
const QString kNotes = QStringLiteral("QryNotas");

// The order is binding, because NotesRows appends its values by position, and the memos of
// DesignNotes look the columns up by these same names.
const QStringList kFields{QStringLiteral("TEM_NOTA"),  QStringLiteral("FEC_NOTA"), QStringLiteral("USU_NOTA"),
                          QStringLiteral("PRIORIDAD"), QStringLiteral("ALERTA"),   QStringLiteral("TEXTO")};

// A code outside 0 to 2, a blank one included, gives an empty text, so the priority prints as
// blank.
QString Priority(const QString& code) {
  if (code == u"0") return QStringLiteral("Alta");
  if (code == u"1") return QStringLiteral("Media");
  if (code == u"2") return QStringLiteral("Baja");
  return QString();
}

// A column the data set lacks reads as empty text, exactly like a blank one, so callers need no
// separate check.
QString Text(const TDataSet& ds, std::size_t row, const char* name) {
  const TField* field = ds.FindField(QString::fromLatin1(name));
  return field ? ds.DisplayTextAt(row, *field).trimmed() : QString();
}

Memo* Add(Report& report, Band& band, const QString& text, double left, double top, double width,
          bool bold = false) {
  Memo* memo = AddMemo(report, band, text, left, top, width, kLine);
  memo->font.size = 8;
  memo->font.bold = bold;
  memo->vAlign = VAlign::Center;
  return memo;
}

// The memo starts without text of its own; the data set name and the column name tell it what to
// show for each row.
Memo* Field(Report& report, Band& band, const QString& field, double left, double top, double width) {
  Memo* memo = Add(report, band, QString(), left, top, width);
  memo->dataSet = kNotes;
  memo->dataField = field;
  return memo;
}

}  // namespace

MemoryDataSet NotesRows(const TDataSet& notes) {
  MemoryDataSet rows(kFields);
  // A closed data set counts as zero rows, so the result is empty but still has its columns.
  const std::size_t count = notes.Active() ? std::size_t(notes.RecordCount()) : 0;
  for (std::size_t row = 0; row < count; ++row) {
    QString alert;
    // With "S" in ALE_NOTA and anything but "S" in CUM_ALER the text is "Alerta: ", the alert date
    // and " (pendiente)".
    if (Text(notes, row, "ALE_NOTA") == u"S") {
      alert = QStringLiteral("Alerta: ") + Text(notes, row, "FEC_ALER");
      alert += Text(notes, row, "CUM_ALER") == u"S" ? QStringLiteral(" (cumplida)")
                                                    : QStringLiteral(" (pendiente)");
    } else {
      alert = QStringLiteral("Sin alerta");
    }
    // Blank parts are left out so that they print no gaps: a note with only DES_NOT1, DES_NOT4 and
    // LIT_NOTA filled becomes three consecutive lines.
    QStringList lines;
    for (const char* name : {"DES_NOT1", "DES_NOT2", "DES_NOT3", "DES_NOT4", "DES_NOT5"}) {
      const QString line = Text(notes, row, name);
      if (!line.isEmpty()) lines << line;
    }
    const QString memo = Text(notes, row, "LIT_NOTA");
    if (!memo.isEmpty()) lines << memo;
    rows.appendRow({Text(notes, row, "TEM_NOTA"), Text(notes, row, "FEC_NOTA"), Text(notes, row, "USU_NOTA"),
                    Priority(Text(notes, row, "PRI_ALER")), alert, lines.join(u'\n')});
  }
  return rows;
}

void DesignNotes(Report& report, MemoryDataSet& rows, const NotesHeading& heading) {
  report.name = QStringLiteral("frxRptNotas");
  Page& page = *report.addPage(QStringLiteral("Page1"));
  page.setPaperSize(1);
  page.leftMargin = page.topMargin = page.rightMargin = page.bottomMargin = 10;
  Band& header = *page.addBand(BandKind::PageHeader, QStringLiteral("PageHeader1"), 4 * kLine);
  Add(report, header, QStringLiteral("Notas - ") + heading.title, 0, 0, kWidth - 150, true)->font.size = 11;
  Add(report, header, heading.key, 0, kLine + 2, kWidth - 150);
  Add(report, header, QStringLiteral("Usuario: ") + heading.user, 0, 2 * kLine + 2, kWidth - 150);
  Memo* page_ = Add(report, header, QStringLiteral("Página: [PAGE#]"), kWidth - 150, 0, 150);
  page_->hAlign = HAlign::Right;
  Memo* date = Add(report, header, QStringLiteral("Fecha: [DATE]"), kWidth - 150, kLine + 2, 150);
  date->hAlign = HAlign::Right;

  // The height is 3 * 17 + 8 = 59: rows start at 4, 21 and 38, and the last ends at 55, which
  // leaves 4 below it.
  Band& band = *page.addBand(BandKind::MasterData, QStringLiteral("MasterData1"), 3 * kLine + 8);
  band.dataSet = kNotes;
  band.stretched = true;
  // An empty memo of height 2 with only its top frame draws the line above each note.
  Memo* rule = Add(report, band, QString(), 0, 0, kWidth);
  rule->height = 2;
  rule->frame = FrameTop;
  Field(report, band, QStringLiteral("TEM_NOTA"), 0, 4, 360)->font.bold = true;
  Field(report, band, QStringLiteral("FEC_NOTA"), 370, 4, 130);
  Add(report, band, QStringLiteral("Prioridad:"), 510, 4, 60, true);
  Field(report, band, QStringLiteral("PRIORIDAD"), 570, 4, 60);
  Field(report, band, QStringLiteral("USU_NOTA"), 640, 4, kWidth - 640);
  Field(report, band, QStringLiteral("ALERTA"), 0, 4 + kLine, kWidth);
  // The text may hold many joined lines, so this memo stretches, and the band around it is marked
  // as stretched too.
  Memo* text = Field(report, band, QStringLiteral("TEXTO"), 0, 4 + 2 * kLine, kWidth);
  text->stretch = StretchMode::Stretch;
  report.addDataSet(kNotes, &rows);
}

}  // namespace halvet
