/*
 * Holds lines of text and reports changes through OnChange. The mutating methods end in Changed,
 * which calls back at once or, inside a BeginUpdate bracket, only records that a call is due.
 */
#include "platform/db/TStringList.h"

#include <QRegularExpression>

QString TStringList::TextOf(const QStringList& lines) {
  QString text;
  for (const QString& l : lines) text += l + u'\n';
  return text;
}

QStringList TStringList::Split(const QString& text) {
  if (text.isEmpty()) return {};
  // "\r\n" stands first so that the pair counts as one break, not two.
  static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
  QStringList lines = text.split(breaks);
  // "a\n" gives one line and "a\n\n" gives two, the second empty.
  if (lines.size() > 1 && lines.back().isEmpty()) lines.removeLast();  // the final line break
  return lines;
}

QString TStringList::Text() const {
  return TextOf(lines_);
}

void TStringList::SetText(const QString& text) {
  lines_ = Split(text);
  Changed();
}

void TStringList::Assign(const QStringList& lines) {
  lines_ = lines;
  Changed();
}

void TStringList::Add(const QString& line) {
  lines_ << line;
  Changed();
}

void TStringList::Insert(int index, const QString& line) {
  lines_.insert(index, line);
  Changed();
}

void TStringList::Delete(int index) {
  lines_.removeAt(index);
  Changed();
}

void TStringList::Put(int index, const QString& line) {
  lines_[index] = line;
  Changed();
}

void TStringList::Clear() {
  lines_.clear();
  Changed();
}

void TStringList::EndUpdate() {
  if (updating_ > 0 && --updating_ == 0 && pending_) {
    // Cleared before the callback, which may open a bracket of its own.
    pending_ = false;
    if (OnChange) OnChange();
  }
}

void TStringList::Changed() {
  if (updating_ > 0) {
    pending_ = true;
    return;
  }
  if (OnChange) OnChange();
}
