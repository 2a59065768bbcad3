// The system's folders include and link only folders below them (a folder sees itself and the
// platform layers beside every level).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include "tests/qbe/QStringPrint.h"

namespace {

// Level of each system folder; the platform layers (rtl, wire, platform) are below all of them.
// Controls come after the data classes, which the tree levels read through.
const QMap<QString, int>& Levels() {
  static const QMap<QString, int> levels{
      {"data", 1},    {"controls", 2}, {"qbe", 3},       {"notes", 3},  {"docservice", 3},
      {"reports", 3}, {"export", 3},   {"framework", 4}, {"module", 5},
  };
  return levels;
}

QString Source() {
  return qEnvironmentVariable("BRIVEL_SOURCE_DIR");
}

QString Read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// "folder/Unit.h: includes other/X.h" for every include of a system folder at the same level or above.
QStringList Violations(const QString& folder, const QRegularExpression& reference) {
  QStringList found;
  const int level = Levels().value(folder);
  const QDir dir(Source() + u'/' + folder);
  for (const QString& name : dir.entryList({"*.h", "*.cpp", "CMakeLists.txt"}, QDir::Files)) {
    const QString text = Read(dir.filePath(name));
    for (auto it = reference.globalMatch(text); it.hasNext();) {
      const QString other = it.next().captured(1);
      if (other != folder && Levels().contains(other) && Levels().value(other) >= level)
        found << folder + u'/' + name + QStringLiteral(": ") + other;
    }
  }
  return found;
}

TEST(Layers, FoldersIncludeOnlyLowerFolders) {
  ASSERT_FALSE(Source().isEmpty());
  const QRegularExpression include(QStringLiteral("#include \"([a-z]+)/"));
  for (const QString& folder : Levels().keys())
    EXPECT_EQ(Violations(folder, include), QStringList()) << folder.toStdString();
}

TEST(Layers, FoldersLinkOnlyLowerFolders) {
  const QRegularExpression link(QStringLiteral("\\bbrivel_([a-z]+)\\b"));
  for (const QString& folder : Levels().keys()) {
    QStringList found = Violations(folder, link);
    // A folder's own library is named after it.
    found.removeIf([&folder](const QString& v) { return v.endsWith(u' ' + folder); });
    EXPECT_EQ(found, QStringList()) << folder.toStdString();
  }
}

}  // namespace
