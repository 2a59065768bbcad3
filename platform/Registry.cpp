/*
 * Keeps a registry of keys and typed values in one text file. A TRegistry remembers only its root,
 * current path and two flags; operations that need the data build a RegistryFile, which parses the
 * whole file, is searched or changed in memory and, after a change, is written back whole by
 * Save(). Nothing is cached between calls, so each sees what the file holds at that moment.
 * Reading or writing values requires an open key. Names and paths are compared without regard to
 * case, and lines that cannot be parsed travel through a rewrite with their neighbours.
 */
#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <optional>
#include <vector>

#include "rtl/SaveFile.h"

namespace {

// One entry under a key, either a value or a raw line; IsValue() tells which. For a value,
// isInteger decides whether number or text counts, and an empty name is the key's default value.
struct RegValue {
  QString name;
  bool isInteger = false;
  QString text;
  std::int32_t number = 0;
  // A line of the file that is not a value (a comment, a line this reader cannot read): its bytes
  // as they stand, so rewriting the file never changes or drops it.
  QByteArray rawLine;

  // Works because Load() skips blank lines, so a kept raw line is never empty. Code that goes
  // through a key's values must test this first.
  bool IsValue() const { return rawLine.isEmpty(); }
};

RegValue RawLine(const QByteArray& line) {
  RegValue value;
  value.rawLine = line;
  return value;
}

// Keys form a flat list and the nesting exists only in the paths, so a subkey can be present
// without an entry for its parent.
struct RegKey {
  QString path;  // "HKEY_CURRENT_USER\SOFTWARE\BRIVEL"; empty under a header that cannot be read
  std::vector<RegValue> values;
  // The header line as read (a comment after it included); empty for a key made here.
  QByteArray header;
};

bool SameText(const QString& a, const QString& b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool IsBelow(const QString& path, const QString& ancestor) {
  // The backslash right after the ancestor keeps siblings apart: "A\BC" is not below "A\B", but
  // "A\B\C" is. The size test demands at least one character after it, which also keeps at()
  // within the text.
  return path.size() > ancestor.size() + 1 && path.startsWith(ancestor, Qt::CaseInsensitive) &&
         path.at(ancestor.size()) == u'\\';
}

// Line breaks are escaped as well as quotes and backslashes, since the file is read line by line
// and a value has to stay on one. Unquote reverses this.
QString Quote(const QString& text) {
  QString out = QStringLiteral("\"");
  for (QChar c : text) {
    switch (c.unicode()) {
      case '"':
        out += QStringLiteral("\\\"");
        break;
      case '\\':
        out += QStringLiteral("\\\\");
        break;
      case '\n':
        out += QStringLiteral("\\n");
        break;
      case '\r':
        out += QStringLiteral("\\r");
        break;
      default:
        out += c;
    }
  }
  return out + u'"';
}

// Reads a quoted text starting at line[pos] and moves pos past the closing quote.
std::optional<QString> Unquote(const QString& line, qsizetype& pos) {
  if (pos >= line.size() || line.at(pos) != u'"') return std::nullopt;
  QString out;
  for (++pos; pos < line.size(); ++pos) {
    QChar c = line.at(pos);
    if (c == u'"') {
      ++pos;
      return out;
    }
    if (c == u'\\' && pos + 1 < line.size()) {
      QChar e = line.at(++pos);
      // Only n and r have a meaning of their own; any other escaped character stands for itself,
      // which covers \" and \\.
      out += e == u'n' ? QChar(u'\n') : e == u'r' ? QChar(u'\r') : e;
    } else {
      out += c;
    }
  }
  // The closing quote never came, so the caller treats the whole line as unreadable.
  return std::nullopt;
}

// A value line: name=value, the name quoted, bare or "@" (the default value), the value
// dword:<decimal> or a text, quoted or bare. nullopt for a line that is none of these.
std::optional<RegValue> ParseValue(const QString& line) {
  // For "Ancho"=dword:640 the name is read first, pos then stands on the equals sign, and the rest
  // "dword:640" gives the integer 640. Each of the three forms of name leaves pos just behind the
  // name or on the sign.
  RegValue value;
  qsizetype pos = 0;
  if (line.startsWith(u'@')) {
    pos = 1;
  } else if (line.startsWith(u'"')) {
    auto name = Unquote(line, pos);
    if (!name) return std::nullopt;
    value.name = *name;
  } else {
    pos = line.indexOf(u'=');
    // Covers both a line without an equals sign (-1) and one that begins with it (0): a bare name
    // needs at least one character.
    if (pos <= 0) return std::nullopt;
    value.name = line.left(pos).trimmed();
  }
  while (pos < line.size() && line.at(pos).isSpace()) ++pos;
  if (pos >= line.size() || line.at(pos) != u'=') return std::nullopt;
  ++pos;
  while (pos < line.size() && line.at(pos).isSpace()) ++pos;
  const QString rest = line.mid(pos);
  if (rest.startsWith(QStringLiteral("dword:"), Qt::CaseInsensitive)) {
    bool ok = false;
    // Read as a signed decimal, matching what Save() writes. Other digits or a number beyond 32
    // bits make the line unreadable, so it is kept raw instead of being stored as a wrong number.
    value.number = rest.mid(6).trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    value.isInteger = true;
    return value;
  }
  if (!rest.startsWith(u'"')) {
    value.text = rest.trimmed();
    return value;
  }
  auto text = Unquote(line, pos);
  if (!text) return std::nullopt;
  value.text = *text;
  return value;
}

// The file in memory, as read by the constructor. Changes made through Keys(), Find() or Create()
// last only if Save() is called afterwards.
class RegistryFile {
 public:
  RegistryFile() { Load(); }

  std::vector<RegKey>& Keys() { return keys_; }

  // The pointer goes into keys_, so it is valid only until a key is added or erased. Keys with an
  // unreadable header have an empty path and are not found by a resolved path, which starts with a
  // root name.
  RegKey* Find(const QString& path) {
    for (auto& key : keys_)
      if (SameText(key.path, path)) return &key;
    return nullptr;
  }

  bool Exists(const QString& path) {
    // A key also exists when only something below it is listed: with just "HKEY_CURRENT_USER\A\B"
    // in the file, "HKEY_CURRENT_USER\A" exists too.
    for (const auto& key : keys_)
      if (SameText(key.path, path) || IsBelow(key.path, path)) return true;
    return false;
  }

  // Creates the key and its ancestors below the root.
  RegKey& Create(const QString& path) {
    const QStringList parts = path.split(u'\\');
    QString partial = parts.first();
    // For "HKEY_CURRENT_USER\SOFTWARE\BRIVEL" this adds "HKEY_CURRENT_USER\SOFTWARE" and then the
    // full path, leaving out those already there.
    for (qsizetype i = 1; i < parts.size(); ++i) {
      partial += u'\\' + parts.at(i);
      if (!Find(partial)) keys_.push_back(RegKey{partial, {}, {}});
    }
    if (RegKey* key = Find(path)) return *key;
    // Reached for a bare root, for which the loop above does not run; it gets an entry when a
    // value is first written directly under it.
    keys_.push_back(RegKey{path, {}, {}});
    return keys_.back();
  }

  void Save() const {
    const QString fileName = brivel::RegistryFilePath();
    // The result is not tested here, because a folder that could not be made shows up as a failed
    // open below.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    // QSaveFile writes to a temporary file and replaces the real one on commit, so a failure
    // before that leaves the previous registry in place.
    QSaveFile file(fileName);
    QByteArray text;
    for (const QByteArray& line : preamble_) text += line + '\n';
    for (const auto& key : keys_) {
      // A header that was read goes back byte for byte, with its comment and even if it could not
      // be parsed; only keys made here get a new one.
      text += key.header.isEmpty() ? (u'[' + key.path + u']').toUtf8() : key.header;
      text += '\n';
      for (const auto& value : key.values) {
        if (!value.IsValue()) {
          text += value.rawLine + '\n';
          continue;
        }
        QString line = value.name.isEmpty() ? QStringLiteral("@") : Quote(value.name);
        line += u'=';
        line +=
            value.isInteger ? QStringLiteral("dword:") + QString::number(value.number) : Quote(value.text);
        text += line.toUtf8() + '\n';
      }
      text += '\n';
    }
    if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0 || !rtl::CommitWhole(file))
      throw ERegistryException(QStringLiteral("No se pudo escribir el registro en %1: %2")
                                   .arg(QDir::toNativeSeparators(fileName), file.errorString()));
  }

 private:
  void Load() {
    const QString fileName = brivel::RegistryFilePath();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return;
    QByteArray bytes = file.readAll();
    // Removed before splitting, so that the mark does not become part of the first line's kept
    // bytes.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    const QList<QByteArray> lines = bytes.split('\n');
    // Points into keys_, whose elements may move when one is added; therefore it is set again
    // right after each push_back below.
    RegKey* current = nullptr;
    for (qsizetype i = 0; i < lines.size(); ++i) {
      QByteArray raw = lines.at(i);
      if (raw.endsWith('\r')) raw.chop(1);
      // A new decoder for each line, so hasError() speaks of that line alone and one bad line does
      // not spoil the next.
      QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
      const QString line = QString(utf8.decode(raw)).trimmed();
      if (line.isEmpty()) continue;
      // Puts the line where Save() will write it again: among the values of the current key, or in
      // the preamble before the first one. A null reason means the line is kept without a warning.
      const auto keep = [&](const char* why) {
        if (why) ReportUnreadable(fileName, i + 1, raw, why);
        if (current)
          current->values.push_back(RawLine(raw));
        else
          preamble_.push_back(raw);
      };
      if (utf8.hasError()) {
        keep("no es texto UTF-8");
      } else if (line.startsWith(u'[')) {
        if (const auto path = HeaderPath(line)) {
          // A key listed twice is merged into its first entry, so that Find() sees the values of
          // both.
          current = Find(*path);
          if (!current) {
            keys_.push_back(RegKey{*path, {}, raw});
            current = &keys_.back();
          }
        } else {
          // What follows belongs to a key this reader cannot name: kept with the header, unread.
          ReportUnreadable(fileName, i + 1, raw, "clave sin cerrar, con las líneas que la siguen");
          keys_.push_back(RegKey{QString(), {}, raw});
          current = &keys_.back();
        }
      } else if (line.startsWith(u';') || line.startsWith(u'#')) {
        keep(nullptr);
      } else if (!current) {
        keep("fuera de toda clave");
      } else if (current->path.isEmpty()) {
        // The warning for the header already covered these lines, so they are kept silently. They
        // must not be parsed, because the key they belong to is unknown.
        keep(nullptr);
      } else if (auto value = ParseValue(line)) {
        // Repeated names are not merged here; FindValue answers with the first one, and
        // DeleteValue removes them all.
        current->values.push_back(*value);
      } else {
        keep("no es un valor");
      }
    }
  }

  // "[path]", maybe followed by a comment; nullopt for a header that does not close.
  static std::optional<QString> HeaderPath(const QString& line) {
    const qsizetype close = line.indexOf(u']');
    // The line starts with a bracket, so -1 means it never closes and 1 means "[]"; neither names
    // a key.
    if (close < 2) return std::nullopt;
    const QString after = line.mid(close + 1).trimmed();
    if (!after.isEmpty() && !after.startsWith(u';') && !after.startsWith(u'#')) return std::nullopt;
    return line.mid(1, close - 1).trimmed();
  }

  // Once per process for each line: every call reads the file afresh.
  static void ReportUnreadable(const QString& fileName, qsizetype number, const QByteArray& raw,
                               const char* why) {
    static QMutex mutex;
    static QSet<QString> reported;
    const QString shown = QString::fromUtf8(raw).trimmed();
    {
      const QMutexLocker lock(&mutex);
      // The text of the line is remembered, not its number, so a line that moves when the file is
      // rewritten is not reported again.
      if (reported.contains(fileName + u'\n' + shown)) return;
      reported.insert(fileName + u'\n' + shown);
    }
    qWarning().noquote()
        << QStringLiteral("Aviso: el registro %1, línea %2, no se puede leer (%3): %4; se conserva tal cual")
               .arg(QDir::toNativeSeparators(fileName))
               .arg(number)
               .arg(QString::fromUtf8(why), shown.left(120));
  }

  std::vector<QByteArray> preamble_;  // lines before the first key
  std::vector<RegKey> keys_;
};

QString Normalise(const QString& path) {
  // Leading, trailing and doubled backslashes disappear: "\A\\B\" becomes "A\B".
  QStringList parts = path.split(u'\\', Qt::SkipEmptyParts);
  return parts.join(u'\\');
}

}  // namespace

QString TRegistry::RootName(HKEY root) {
  // Every root other than HKEY_CLASSES_ROOT shares the HKEY_CURRENT_USER tree.
  return root == HKEY_CLASSES_ROOT ? QStringLiteral("HKEY_CLASSES_ROOT")
                                   : QStringLiteral("HKEY_CURRENT_USER");
}

void TRegistry::SetRootKey(HKEY root) {
  // The current path is relative to the root, so it would name a different key under the new one.
  CloseKey();
  rootKey_ = root;
}

QString TRegistry::Resolve(const QString& key) const {
  // With "SOFTWARE\Brivel" open, "Red" gives "HKEY_CURRENT_USER\SOFTWARE\Brivel\Red" and "\Red"
  // gives "HKEY_CURRENT_USER\Red". With no key open, both start at the root.
  QString below = key.startsWith(u'\\') || !open_ ? key : currentPath_ + u'\\' + key;
  below = Normalise(below);
  return below.isEmpty() ? RootName(rootKey_) : RootName(rootKey_) + u'\\' + below;
}

static QString BelowRoot(const QString& full) {
  const qsizetype slash = full.indexOf(u'\\');
  return slash < 0 ? QString() : full.mid(slash + 1);
}

bool TRegistry::OpenKey(const QString& key, bool canCreate) {
  const QString full = Resolve(key);
  RegistryFile file;
  if (!file.Exists(full) && BelowRoot(full).size() > 0) {
    // Returns before any member changes, so a failed open leaves the previously opened key as it
    // was.
    if (!canCreate) return false;
    file.Create(full);
    file.Save();
  }
  currentPath_ = BelowRoot(full);
  open_ = true;
  readOnly_ = false;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const QString& key) {
  if (!OpenKey(key, false)) return false;
  // Has to follow OpenKey(), which clears the flag on success.
  readOnly_ = true;
  return true;
}

void TRegistry::CloseKey() {
  currentPath_.clear();
  open_ = false;
  readOnly_ = false;
}

bool TRegistry::KeyExists(const QString& key) const {
  const QString full = Resolve(key);
  // The root exists even when the file is missing or empty.
  return BelowRoot(full).isEmpty() || RegistryFile().Exists(full);
}

bool TRegistry::CreateKey(const QString& key) {
  const QString full = Resolve(key);
  if (BelowRoot(full).isEmpty()) return true;
  RegistryFile file;
  // Find() and not Exists(): a key known only through its subkeys still gets an entry of its own.
  // The new key is not opened.
  if (!file.Find(full)) {
    file.Create(full);
    file.Save();
  }
  return true;
}

bool TRegistry::DeleteKey(const QString& key) {
  const QString full = Resolve(key);
  if (BelowRoot(full).isEmpty()) return false;
  RegistryFile file;
  if (!file.Exists(full)) return false;
  auto& keys = file.Keys();
  // Subkeys go along with the key; otherwise Exists() would still find it through them.
  std::erase_if(keys, [&](const RegKey& k) { return SameText(k.path, full) || IsBelow(k.path, full); });
  file.Save();
  return true;
}

QStringList TRegistry::GetKeyNames() const {
  // The leading backslash makes the path absolute; without it Resolve() would put currentPath_ in
  // front of itself. The value methods do the same. With no key open this lists the keys under the
  // root.
  const QString full = Resolve(QStringLiteral("\\") + currentPath_);
  QStringList names;
  RegistryFile file;
  for (const auto& key : file.Keys()) {
    if (!IsBelow(key.path, full)) continue;
    // Under "HKEY_CURRENT_USER\SOFTWARE" the key "HKEY_CURRENT_USER\SOFTWARE\Brivel\Red" leaves
    // "Brivel\Red", whose first part "Brivel" is the child. Deeper keys repeat it, hence the test
    // for duplicates.
    const QString child = key.path.mid(full.size() + 1).section(u'\\', 0, 0);
    if (!names.contains(child, Qt::CaseInsensitive)) names << child;
  }
  return names;
}

void TRegistry::RequireOpenKey() const {
  if (!open_) throw ERegistryException(QStringLiteral("No hay una clave del registro abierta"));
}

namespace {

// Accepts a null key, so the result of Find() can be passed straight in. The pointer returned
// belongs to the RegistryFile, which the caller must keep alive while using it.
const RegValue* FindValue(const RegKey* key, const QString& name) {
  if (!key) return nullptr;
  for (const auto& value : key->values)
    if (value.IsValue() && SameText(value.name, name)) return &value;
  return nullptr;
}

}  // namespace

QStringList TRegistry::GetValueNames() const {
  RequireOpenKey();
  RegistryFile file;
  QStringList names;
  if (const RegKey* key = file.Find(Resolve(QStringLiteral("\\") + currentPath_)))
    for (const auto& value : key->values)
      if (value.IsValue()) names << value.name;
  return names;
}

bool TRegistry::ValueExists(const QString& name) const {
  RequireOpenKey();
  RegistryFile file;
  return FindValue(file.Find(Resolve(QStringLiteral("\\") + currentPath_)), name) != nullptr;
}

bool TRegistry::DeleteValue(const QString& name) {
  RequireOpenKey();
  RegistryFile file;
  RegKey* key = file.Find(Resolve(QStringLiteral("\\") + currentPath_));
  if (!key) return false;
  const auto removed =
      std::erase_if(key->values, [&](const RegValue& v) { return v.IsValue() && SameText(v.name, name); });
  if (removed) file.Save();
  return removed > 0;
}

QString TRegistry::ReadString(const QString& name) const {
  RequireOpenKey();
  RegistryFile file;
  const RegValue* value = FindValue(file.Find(Resolve(QStringLiteral("\\") + currentPath_)), name);
  // A missing value reads as a null string, whereas ReadInteger throws, having no number that
  // could stand for "missing".
  if (!value) return QString();
  if (value->isInteger) throw ERegistryException(QStringLiteral("Tipo de dato inválido para '%1'").arg(name));
  return value->text;
}

std::int32_t TRegistry::ReadInteger(const QString& name) const {
  RequireOpenKey();
  RegistryFile file;
  const RegValue* value = FindValue(file.Find(Resolve(QStringLiteral("\\") + currentPath_)), name);
  if (!value) throw ERegistryException(QStringLiteral("No se pudo leer el valor '%1'").arg(name));
  // Types are not converted: a text "640" is refused here, just as ReadString refuses an integer.
  if (!value->isInteger)
    throw ERegistryException(QStringLiteral("Tipo de dato inválido para '%1'").arg(name));
  return value->number;
}

namespace {

void StoreValue(const QString& full, bool readOnly, RegValue fresh) {
  if (readOnly) throw ERegistryException(QStringLiteral("No se pudo guardar el valor '%1'").arg(fresh.name));
  RegistryFile file;
  RegKey* key = file.Find(full);
  // The key may have been deleted since it was opened, so it is made again when needed.
  if (!key) key = &file.Create(full);
  for (auto& value : key->values) {
    if (value.IsValue() && SameText(value.name, fresh.name)) {
      // The name keeps the spelling it has in the file, and assigning in place keeps its position
      // among the other lines. The type may change with the new value.
      fresh.name = value.name;
      value = fresh;
      file.Save();
      return;
    }
  }
  key->values.push_back(fresh);
  file.Save();
}

}  // namespace

void TRegistry::WriteString(const QString& name, const QString& value) {
  RequireOpenKey();
  StoreValue(Resolve(QStringLiteral("\\") + currentPath_), readOnly_, RegValue{name, false, value, 0, {}});
}

void TRegistry::WriteInteger(const QString& name, std::int32_t value) {
  RequireOpenKey();
  StoreValue(Resolve(QStringLiteral("\\") + currentPath_), readOnly_,
             RegValue{name, true, QString(), value, {}});
}

namespace brivel {

QString RegistryFilePath() {
  QString config = QDir::fromNativeSeparators(qEnvironmentVariable("XDG_CONFIG_HOME"));
  // An unset and an empty variable are treated alike, giving for example
  // "/home/ana/.config/Brivel/registry.ini". cleanPath() below removes the double slash left by a
  // variable that ends in one.
  if (config.isEmpty()) config = QDir::homePath() + QStringLiteral("/.config");
  return QDir::cleanPath(config + QStringLiteral("/Brivel/registry.ini"));
}

}  // namespace brivel
