#pragma once
// The line of the text export for the current row: each field's plain text (what AsString gives),
// joined by TAB, in Windows-1252. Values come straight from the row store where they can, and the
// texts of dates and times are kept once made, so a long export formats each day and each clock
// time once.

#include <QAnyStringView>
#include <QByteArray>
#include <QHash>
#include <QString>
#include <vector>

#include "export/RawFieldAccess.h"

class TextLine final {
 public:
  TextLine(const TDataSet& dataSet, std::vector<const TField*> fields);

  // Appends the current row's line (without line end) to `out`.
  void Append(QByteArray& out);

 private:
  void AppendField(std::size_t index, QByteArray& out);
  const QByteArray& DateText(std::int64_t day);
  const QByteArray& TimeText(std::int64_t ms);

  std::vector<const TField*> fields_;
  std::vector<RawFieldAccess> raws_;
  QHash<std::int64_t, QByteArray> dates_;
  QHash<std::int64_t, QByteArray> times_;
};

// `text` in Windows-1252 appended to `out`; characters outside the code page become "?".
void AppendWindows1252(QAnyStringView text, QByteArray& out);
