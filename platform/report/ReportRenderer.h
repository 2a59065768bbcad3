#pragma once
// Lays a report out into pages: page header, column header (reprinted on every page), one master
// data band per row of its data set, page footer at the bottom; stretched bands grow to their text.

#include <QDateTime>

#include "platform/report/PreparedReport.h"

namespace brivel::report {

class Report;

class ReportRenderer final {
 public:
  // Validates every expression against the report's data sets, variables and functions, then
  // walks the master data sets from their first row. Throws EReportError for a design that names
  // anything the report does not provide.
  static PreparedReport prepare(const Report& report, QDateTime started = QDateTime::currentDateTime());
};

}  // namespace brivel::report
