/*
 * Checks how the installation root is chosen from the environment and how old Windows-style paths
 * are mapped below it. The tests change real environment variables, so guards put them back when a
 * test ends.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "platform/InstallRoot.h"

namespace {

// Remembers whether the variable existed as well as its value, so an unset variable is unset again
// and not left empty. The name is kept as a pointer and must outlive the guard, as a literal does.
class EnvGuard {
 public:
  explicit EnvGuard(const char* name)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), value_(qgetenv(name)) {}
  ~EnvGuard() { had_ ? qputenv(name_, value_) : qunsetenv(name_); }

 private:
  const char* name_;
  bool had_;
  QByteArray value_;
};

TEST(InstallRoot, RootComesFromTheEnvironment) {
  EnvGuard root("BRIVEL_ROOT");
  EnvGuard data("XDG_DATA_HOME");
  // The trailing slash is dropped from the result, so paths can be joined with one slash.
  qputenv("BRIVEL_ROOT", "/srv/brivel/");
  EXPECT_EQ(brivel::InstallRoot(), QStringLiteral("/srv/brivel"));
  // With this gone, XDG_DATA_HOME is consulted, and without that the home folder's usual data
  // directory.
  qunsetenv("BRIVEL_ROOT");
  qputenv("XDG_DATA_HOME", "/home/u/datos");
  EXPECT_EQ(brivel::InstallRoot(), QStringLiteral("/home/u/datos/Brivel"));
  qunsetenv("XDG_DATA_HOME");
  EXPECT_EQ(brivel::InstallRoot(), QDir::homePath() + QStringLiteral("/.local/share/Brivel"));
}

TEST(InstallRoot, ClassicPathsMapBelowTheRoot) {
  EnvGuard root("BRIVEL_ROOT");
  qputenv("BRIVEL_ROOT", "/opt/br");
  struct Case {
    const char* classic;
    const char* local;
  };
  // The drive and a leading Brivel folder are removed in whatever case they are written, and
  // backslashes become slashes. The folder must match as a whole: BrivelViejo stays in the path.
  // An absolute path with forward slashes is returned unchanged.
  const Case cases[] = {
      {"c:\\Brivel\\Version\\textos.ini", "/opt/br/Version/textos.ini"},
      {"C:\\BRIVEL\\Consultas\\", "/opt/br/Consultas"},
      {"c:\\brivel", "/opt/br"},
      {"\\Brivel\\Ayuda\\x.htm", "/opt/br/Ayuda/x.htm"},
      {"Version\\help.ini", "/opt/br/Version/help.ini"},
      {"kdblocal/colores.ini", "/opt/br/kdblocal/colores.ini"},
      {"d:\\Datos\\a.txt", "/opt/br/Datos/a.txt"},
      {"c:\\BrivelViejo\\a.txt", "/opt/br/BrivelViejo/a.txt"},
      {"/tmp/ya/local.txt", "/tmp/ya/local.txt"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(brivel::InstallPath(QString::fromUtf8(c.classic)), QString::fromUtf8(c.local)) << c.classic;
  EXPECT_EQ(brivel::TextosIni(), QStringLiteral("/opt/br/Version/textos.ini"));
  EXPECT_EQ(brivel::HelpIni(), QStringLiteral("/opt/br/Version/help.ini"));
}

}  // namespace
