#pragma once
// The printed notes of a screen or of one record: a title, the key, and each note with its date,
// priority, alert and text, laid out by the report engine and shown in its preview (print and PDF
// from there).

#include <QString>
#include <QVariantList>

#include "platform/report/MemoryDataSet.h"
#include "platform/report/ReportModel.h"

class TDataSet;

namespace halvet {

struct NotesHeading {
  QString title;  // the screen (and the record's key when printing a record's notes)
  QString key;    // "<key field> = <key text>", empty for screen notes
  QString user;
};

// The notes of `notes` (GN_NOTAS columns) as report rows, in the data set's order.
brivel::report::MemoryDataSet NotesRows(const TDataSet& notes);
// The report over `rows`; `rows` must outlive it.
void DesignNotes(brivel::report::Report& report, brivel::report::MemoryDataSet& rows,
                 const NotesHeading& heading);

}  // namespace halvet
