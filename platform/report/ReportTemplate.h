#pragma once
// The template file format: a report design as XML. Writing is deterministic (fixed element and
// attribute order, shortest round-trip numbers), so saving a loaded design gives the same bytes.
// A template holds data only; expressions are checked for syntax when read.

#include <QByteArray>

namespace brivel::report {

class Report;

class ReportTemplate final {
 public:
  static QByteArray write(const Report& report);
  // Replaces the design of `report`; throws EReportError and leaves the report as it was when the
  // bytes are not a valid template.
  static void read(const QByteArray& bytes, Report& report);
};

}  // namespace brivel::report
