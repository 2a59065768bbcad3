#pragma once
// String helpers with the classic semantics: positions are 1-based and 0 means "not found";
// case-insensitive comparisons use Unicode case folding.

#include <QFlags>
#include <QString>
#include <QStringList>

namespace rtl {

// 1-based position of the first sub in s at or after offset (1-based), 0 when absent or sub is
// empty.
int Pos(const QString& sub, const QString& s, int offset = 1);
// The same, ignoring case.
int PosText(const QString& sub, const QString& s, int offset = 1);
bool ContainsText(const QString& s, const QString& sub);
bool StartsText(const QString& prefix, const QString& s);
bool EndsText(const QString& suffix, const QString& s);
bool SameText(const QString& a, const QString& b);
// <0, 0, >0 comparing without case.
int CompareText(const QString& a, const QString& b);

enum class ReplaceFlag { ReplaceAll = 1, IgnoreCase = 2 };
Q_DECLARE_FLAGS(ReplaceFlags, ReplaceFlag)

// Replaces the first (or, with ReplaceAll, every) non-overlapping occurrence of oldPattern, left to
// right; replaced text is never searched again. An empty oldPattern leaves s unchanged.
QString StringReplace(const QString& s, const QString& oldPattern, const QString& newPattern,
                      ReplaceFlags flags = {});

// Remove characters <= ' ' (blanks and control characters) from both ends, the start or the end.
QString Trim(const QString& s);
QString TrimLeft(const QString& s);
QString TrimRight(const QString& s);
QString UpperCase(const QString& s);
QString LowerCase(const QString& s);

// s between quote characters, inner quote characters doubled: QuotedStr("O'Neil") is 'O''Neil'.
QString QuotedStr(const QString& s, QChar quote = u'\'');
// Reverse of QuotedStr; text that does not start with quote is returned unchanged.
QString DequotedStr(const QString& s, QChar quote = u'\'');

// count characters from 1-based index, clipped to s (index < 1 counts from 1).
QString Copy(const QString& s, int index, int count);
QString LeftStr(const QString& s, int count);
QString RightStr(const QString& s, int count);
QString StringOfChar(QChar c, int count);

// Splits delimited text as a classic string list does: items may be quoted with quote (quotes
// doubled inside); unless strictDelimiter, characters <= ' ' also separate unquoted items.
QStringList SplitDelimitedText(const QString& text, QChar delimiter = u',', QChar quote = u'"',
                               bool strictDelimiter = false);
// Joins items with delimiter, quoting an item that is empty or holds the delimiter, the quote or a
// character <= ' ' (unless strictDelimiter, where only delimiter and quote force quoting).
QString JoinDelimitedText(const QStringList& items, QChar delimiter = u',', QChar quote = u'"',
                          bool strictDelimiter = false);
// Comma text: the two above with ',' and '"'.
QStringList CommaTextToList(const QString& text);
QString ListToCommaText(const QStringList& items);

}  // namespace rtl

Q_DECLARE_OPERATORS_FOR_FLAGS(rtl::ReplaceFlags)
