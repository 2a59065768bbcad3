#pragma once
// Takes outside libraries out of the build's library folder for a scope, as an installation
// without them would be. Tests that use it share the CTest resource lock "outside_libraries".

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

namespace brivel::testing {

class WithoutLibraries final {
 public:
  explicit WithoutLibraries(QStringList names) : names_(std::move(names)) {
    for (const QString& name : names_) {
      const QString path = Path(name);
      QFile::remove(path + QStringLiteral(".fuera"));
      EXPECT_TRUE(QFile::rename(path, path + QStringLiteral(".fuera"))) << path.toStdString();
    }
  }
  ~WithoutLibraries() {
    for (const QString& name : names_) QFile::rename(Path(name) + QStringLiteral(".fuera"), Path(name));
  }
  WithoutLibraries(const WithoutLibraries&) = delete;
  WithoutLibraries& operator=(const WithoutLibraries&) = delete;

 private:
  static QString Path(const QString& name) { return qEnvironmentVariable("BRIVEL_LIB_DIR") + u'/' + name; }
  QStringList names_;
};

}  // namespace brivel::testing
