/*
 * Keeps an INI file in memory as parsed lines that still hold their raw text, so a rewrite
 * reproduces untouched lines as they were read. Lookups call Refresh and then search the lines;
 * edits change the lines and end in Changed, which saves at once or leaves the dirty flag for
 * UpdateFile. A Stamp taken at load and at save tells Refresh whether the file on disk is still
 * the one in memory. An index into the lines holds good until the next Refresh or edit, so it must
 * be looked up after Refresh.
 */
#include "rtl/IniFile.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <vector>

#include "rtl/Exceptions.h"
#include "rtl/NumberFormat.h"
#include "rtl/SaveFile.h"

namespace rtl {
namespace {

// Save writes raw alone, while searches use name and value, so an edit has to change raw and value
// together.
struct Line {
  enum Kind { Other, Section, Key } kind = Other;
  QString raw;
  QString name;    // section name or key, trimmed, as written
  QString value;   // trimmed, quotes kept
  QString prefix;  // a key line up to its value, so a rewrite keeps the spacing around '='
};

Line ParseLine(const QString& raw) {
  Line line{Line::Other, raw, {}, {}, {}};
  const QString t = raw.trimmed();
  if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#')) return line;
  if (t.startsWith(u'[')) {
    const qsizetype close = t.indexOf(u']');
    line.kind = Line::Section;
    // Without a closing bracket the rest of the line is the name: "[Main" gives "Main". Text after
    // the bracket survives in raw.
    line.name = t.mid(1, (close < 0 ? t.size() : close) - 1).trimmed();
    return line;
  }
  const qsizetype eq = t.indexOf(u'=');
  // A line with no '=' or with nothing before it stays Other: it is written back but cannot be
  // found as a key.
  if (eq <= 0) return line;
  line.kind = Line::Key;
  line.name = t.left(eq).trimmed();
  line.value = t.mid(eq + 1).trimmed();
  // Searched in raw rather than t because the prefix must include the indentation: "  Width = 10"
  // gives the prefix "  Width = ".
  qsizetype valueStart = raw.indexOf(u'=') + 1;
  while (valueStart < raw.size() && raw[valueStart].isSpace()) ++valueStart;
  line.prefix = raw.left(valueStart);
  return line;
}

// Latin-1 as Windows writes it: 0x80-0x9F carry the euro sign, curly quotes and dashes instead of
// control characters.
QString FromWindowsLatin1(const QByteArray& bytes) {
  // Entry i replaces code 0x80 + i, so the order and the 32 entries must be kept.
  static const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  QString text = QString::fromLatin1(bytes);
  for (QChar& c : text)
    if (c.unicode() >= 0x80 && c.unicode() < 0xA0) c = QChar(high[c.unicode() - 0x80]);
  return text;
}

bool Same(const QString& a, const QString& b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Drops one pair when both ends carry the same quote. The size test stops a lone quote from
// counting as its own partner.
QString Unquoted(const QString& value) {
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
    return value.mid(1, value.size() - 2);
  return value;
}

// Values that reading would change (outer blanks, enclosing quotes) are written inside quotes.
QString Stored(const QString& value) {
  // This must stay the same test as in Unquoted, or values would not survive a round trip: "a"
  // with its quotes is stored as ""a"" and read back as "a", quotes included.
  const bool quoted =
      value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front();
  return (quoted || value != value.trimmed()) ? u'"' + value + u'"' : value;
}

bool HasLineBreak(const QString& s) {
  return s.contains(u'\n') || s.contains(u'\r') || s.contains(QChar(0));
}

// A ']' inside the name would end it early on the next load: "a]b" would come back as "a".
void CheckSection(const QString& section) {
  const QString t = section.trimmed();
  if (t.isEmpty() || HasLineBreak(section) || section.contains(u']'))
    throw Exception(
        QStringLiteral("La sección '%1' no es válida en un archivo de configuración").arg(section));
}

// Refuses keys that ParseLine would read differently. Key "a=b" with value 1 would come back as
// key "a" with value "b=1", and a leading '[', ';' or '#' would turn the line into a section or a
// comment.
void CheckKey(const QString& key) {
  const QString t = key.trimmed();
  if (t.isEmpty() || HasLineBreak(key) || key.contains(u'=') || t.startsWith(u'[') || t.startsWith(u';') ||
      t.startsWith(u'#'))
    throw Exception(QStringLiteral("La clave '%1' no es válida en un archivo de configuración").arg(key));
}

void CheckValue(const QString& key, const QString& value) {
  if (HasLineBreak(value))
    throw Exception(QStringLiteral("El valor de la clave '%1' contiene saltos de línea").arg(key));
}

// Identity of the file on disk, to notice writes by others.
struct Stamp {
  // The default Stamp stands for a file that cannot be examined, so creating or deleting the file
  // also shows up as a difference.
  bool exists = false;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  bool operator==(const Stamp& o) const {
    return exists == o.exists && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec;
  }
};

Stamp StampOf(const QString& fileName) {
  struct stat st {};
  Stamp s;
  if (::stat(QFile::encodeName(fileName).constData(), &st) != 0) return s;
  s.exists = true;
  s.inode = st.st_ino;
  s.size = st.st_size;
  s.modified = st.st_mtim;
  return s;
}

}  // namespace

struct IniFile::Impl {
  QString fileName;
  Commit commit;
  std::vector<Line> lines;
  // The byte order mark and line ending found by the last Load, which Save reproduces.
  bool bom = false;
  bool crlf = false;
  bool dirty = false;
  Stamp stamp;

  void Load() {
    lines.clear();
    bom = crlf = false;
    // Taken before the read: if another program writes in between, the stamp is already out of
    // date and the next Refresh loads again.
    stamp = StampOf(fileName);
    QFile file(fileName);
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly))
      throw EInOutError(
          QStringLiteral("No se puede leer el archivo '%1': %2").arg(fileName, file.errorString()));
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) {
      bom = true;
      bytes.remove(0, 3);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // One invalid sequence makes the whole file be decoded again as Latin-1. Stateless decoding
    // also counts a sequence cut off at the end as an error.
    if (utf8.hasError()) text = FromWindowsLatin1(bytes);
    crlf = text.contains(QStringLiteral("\r\n"));
    QStringList raw = text.split(u'\n');
    // Text ending in a line feed splits into one extra empty piece; keeping it would add a blank
    // line at every save.
    if (!raw.isEmpty() && raw.back().isEmpty()) raw.removeLast();
    for (QString& r : raw) {
      if (r.endsWith(u'\r')) r.chop(1);
      lines.push_back(ParseLine(r));
    }
  }

  // Follows writes made by others while this object has no changes of its own.
  void Refresh() {
    // Unsaved changes block the reload, including those left by a Save that threw, since Load
    // would discard them. With OnUpdateFile the lines read by the constructor stay in use whatever
    // happens on disk.
    if (commit == Commit::Immediately && !dirty && !(StampOf(fileName) == stamp)) Load();
  }

  void Save() {
    const QFileInfo info(fileName);
    if (!QDir().mkpath(info.absolutePath()))
      throw EInOutError(QStringLiteral("No se puede crear la carpeta '%1'").arg(info.absolutePath()));
    QString text;
    const QString eol = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    for (const Line& l : lines) text += l.raw + eol;
    QByteArray bytes = text.toUtf8();
    if (bom) bytes.prepend("\xEF\xBB\xBF");
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !CommitWhole(file))
      throw EInOutError(
          QStringLiteral("No se puede escribir el archivo '%1': %2").arg(fileName, file.errorString()));
    // Reached after a successful commit, so a failed save stays dirty and can be tried again. The
    // new stamp keeps Refresh from taking this object's own write for a foreign one.
    dirty = false;
    stamp = StampOf(fileName);
  }

  void Changed() {
    dirty = true;
    if (commit == Commit::Immediately) Save();
  }

  // Calls f(index) for each key line of section, in file order.
  template <typename F>
  void ForEachKey(const QString& section, F f) const {
    const QString wanted = section.trimmed();
    // Set anew at every header, so repeated blocks of one section are walked as one and keys above
    // the first header are skipped. The callback must not insert or erase lines, since the loop
    // runs on indexes.
    bool inside = false;
    for (size_t i = 0; i < lines.size(); ++i) {
      const Line& l = lines[i];
      if (l.kind == Line::Section)
        inside = Same(l.name, wanted);
      else if (inside && l.kind == Line::Key)
        f(i);
    }
  }

  // Index of the first line of key in section, or -1.
  qsizetype FindKey(const QString& section, const QString& key) const {
    qsizetype found = -1;
    const QString wanted = key.trimmed();
    ForEachKey(section, [&](size_t i) {
      if (found < 0 && Same(lines[i].name, wanted)) found = qsizetype(i);
    });
    return found;
  }

  qsizetype FindSection(const QString& section) const {
    const QString wanted = section.trimmed();
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].kind == Line::Section && Same(lines[i].name, wanted)) return qsizetype(i);
    return -1;
  }

  void Write(const QString& section, const QString& key, const QString& value) {
    // The checks come before any change, so refused input throws with the lines untouched.
    CheckSection(section);
    CheckKey(key);
    CheckValue(key, value);
    Refresh();
    const QString stored = Stored(value);
    const qsizetype at = FindKey(section, key);
    if (at >= 0) {
      Line& l = lines[at];
      // An equal value leaves the file unwritten. Stored forms are compared, so writing x over "x"
      // in quotes does count as a change.
      if (l.value == stored) return;
      l.value = stored;
      // The prefix keeps the key's spelling and spacing: "Width = 10" set to 20 becomes "Width =
      // 20".
      l.raw = l.prefix + stored;
      Changed();
      return;
    }
    // Going through ParseLine gives the new line the same agreement of raw, value and prefix as a
    // loaded one.
    const Line line = ParseLine(key.trimmed() + u'=' + stored);
    qsizetype header = FindSection(section);
    if (header < 0) {
      // Sets a new section off with a blank line, unless the file is empty or already ends with
      // one.
      if (!lines.empty() && !lines.back().raw.trimmed().isEmpty()) lines.push_back(ParseLine(QString()));
      lines.push_back(ParseLine(u'[' + section.trimmed() + u']'));
      lines.push_back(line);
    } else {
      // Starting at the header puts the first key of an empty section right below it. With keys at
      // 1 and 2 and a blank line at 3, the new key goes in at 3 and the blank moves down.
      qsizetype after = header;  // after the last key of the section's first block
      for (qsizetype i = header + 1; i < qsizetype(lines.size()) && lines[i].kind != Line::Section; ++i)
        if (lines[i].kind == Line::Key) after = i;
      lines.insert(lines.begin() + after + 1, line);
    }
    Changed();
  }
};

IniFile::IniFile(QString fileName, Commit commit) : d_(std::make_unique<Impl>()) {
  d_->fileName = std::move(fileName);
  d_->commit = commit;
  d_->Load();
}

// Defined here, where Impl is complete, as unique_ptr needs. Nothing is saved: changes still
// pending are lost unless UpdateFile ran.
IniFile::~IniFile() = default;

const QString& IniFile::FileName() const {
  return d_->fileName;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& fallback) const {
  d_->Refresh();
  // A key that exists with no value returns an empty string, not the fallback.
  const qsizetype at = d_->FindKey(section, key);
  return at < 0 ? fallback : Unquoted(d_->lines[at].value);
}

int IniFile::ReadInteger(const QString& section, const QString& key, int fallback) const {
  int value = fallback;
  // A missing key reads as an empty string, which is not a number and so leads to the fallback.
  return TryStrToInt(ReadString(section, key), value) ? value : fallback;
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool fallback) const {
  const QString text = ReadString(section, key).trimmed().toLower();
  qint64 number = 0;
  // Numbers are tried before words, so "$0" is false and "2" is true.
  if (TryStrToInt64(text, number)) return number != 0;
  if (text == u"true" || text == u"yes" || text == u"s" || text == u"si" || text == u"sí") return true;
  if (text == u"false" || text == u"no" || text == u"n") return false;
  return fallback;
}

double IniFile::ReadFloat(const QString& section, const QString& key, double fallback) const {
  const QString text = ReadString(section, key);
  double value = fallback;
  // Invariant settings go first because WriteFloat uses them. With ',' as the process decimal
  // separator, "1,5" fails the first attempt and is read as 1.5 by the second.
  if (TryStrToFloat(text, value, FormatSettings::Invariant()) || TryStrToFloat(text, value)) return value;
  return fallback;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  d_->Write(section, key, value);
}

void IniFile::WriteInteger(const QString& section, const QString& key, int value) {
  d_->Write(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString& section, const QString& key, bool value) {
  d_->Write(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::WriteFloat(const QString& section, const QString& key, double value) {
  d_->Write(section, key, FloatToStr(value, FormatSettings::Invariant()));
}

QStringList IniFile::ReadSection(const QString& section) const {
  d_->Refresh();
  QStringList keys;
  d_->ForEachKey(section, [&](size_t i) {
    const QString& name = d_->lines[i].name;
    if (!keys.contains(name, Qt::CaseInsensitive)) keys << name;
  });
  return keys;
}

QStringList IniFile::ReadSectionValues(const QString& section) const {
  d_->Refresh();
  QStringList keys, values;
  d_->ForEachKey(section, [&](size_t i) {
    const Line& l = d_->lines[i];
    // Skipping later duplicates lists the same value that ReadString would return.
    if (keys.contains(l.name, Qt::CaseInsensitive)) return;
    keys << l.name;
    values << l.name + u'=' + Unquoted(l.value);
  });
  return values;
}

QStringList IniFile::ReadSections() const {
  d_->Refresh();
  QStringList sections;
  for (const Line& l : d_->lines)
    if (l.kind == Line::Section && !sections.contains(l.name, Qt::CaseInsensitive)) sections << l.name;
  return sections;
}

bool IniFile::SectionExists(const QString& section) const {
  d_->Refresh();
  return d_->FindSection(section) >= 0;
}

bool IniFile::ValueExists(const QString& section, const QString& key) const {
  d_->Refresh();
  return d_->FindKey(section, key) >= 0;
}

void IniFile::EraseSection(const QString& section) {
  d_->Refresh();
  const QString wanted = section.trimmed();
  auto& lines = d_->lines;
  bool inside = false, erased = false;
  std::vector<Line> kept;
  for (Line& l : lines) {
    // The header switches the state before the test below, so it goes together with its keys,
    // comments and blank lines up to the next header.
    if (l.kind == Line::Section) inside = Same(l.name, wanted);
    if (inside)
      erased = true;
    else
      kept.push_back(std::move(l));
  }
  lines = std::move(kept);
  if (erased) d_->Changed();
}

void IniFile::DeleteKey(const QString& section, const QString& key) {
  d_->Refresh();
  std::vector<size_t> doomed;
  const QString wanted = key.trimmed();
  d_->ForEachKey(section, [&](size_t i) {
    if (Same(d_->lines[i].name, wanted)) doomed.push_back(i);
  });
  // Erasing from the back keeps the remaining indexes valid: with 2 and 5 doomed, removing 2 first
  // would shift 5 to 4.
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) d_->lines.erase(d_->lines.begin() + *it);
  if (!doomed.empty()) d_->Changed();
}

void IniFile::UpdateFile() {
  // With Immediately this has work to do after a write whose save failed.
  if (d_->dirty) d_->Save();
}

bool IniFile::Modified() const {
  return d_->dirty;
}

}  // namespace rtl
