/*
 * Looks up a field's column in the row store once, at construction, and later turns the stored
 * integer of a date or time into a day with milliseconds or into a workbook serial number.
 */
#include "export/RawFieldAccess.h"

namespace {
constexpr std::int64_t kMsPerDay = 86400000;
constexpr double kSerialOfEpoch = 25569.0;  // 1970-01-01 in the workbook's day numbers
}  // namespace

RawFieldAccess::RawFieldAccess(const TDataSet& dataSet, const TField& field)
    : dataSet_(&dataSet), type_(field.DataType()) {
  if (field.FieldKind() != TFieldKind::fkData) return;
  const auto& defs = dataSet.FieldDefs();
  for (std::size_t i = 0; i < defs.size(); ++i) {
    // The type has to match as well as the name; without a match column_ stays -1 and Available()
    // is false.
    if (defs[i].Name.compare(field.FieldName(), Qt::CaseInsensitive) == 0 && defs[i].DataType == type_) {
      column_ = static_cast<int>(i);
      break;
    }
  }
}

void RawFieldAccess::DayAndMs(std::int64_t& day, std::int64_t& ms) const {
  const std::int64_t raw = Int();
  switch (type_) {
    case TFieldType::ftDate:
      day = raw;
      ms = 0;
      break;
    case TFieldType::ftTime:
      day = 0;
      ms = raw;
      break;
    default:
      day = raw / kMsPerDay;
      ms = raw % kMsPerDay;
      // Division rounds towards zero, so moments before 1970 need a correction: -1 gives day 0 and
      // ms -1, which become day -1 and ms 86399999.
      if (ms < 0) {
        ms += kMsPerDay;
        --day;
      }
  }
}

double RawFieldAccess::Serial() const {
  std::int64_t day = 0, ms = 0;
  DayAndMs(day, ms);
  const double fraction = static_cast<double>(ms) / kMsPerDay;
  // Day 1 at noon gives 25569 + 1 + 0.5 = 25570.5, and a time field holding noon gives 0.5.
  return type_ == TFieldType::ftTime ? fraction : kSerialOfEpoch + static_cast<double>(day) + fraction;
}
