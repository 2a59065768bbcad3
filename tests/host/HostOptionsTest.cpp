/*
 * Checks how the host turns its command line, an INI profile and the BRIVEL_PASSWORD variable into
 * startup options, then two text helpers of ModuleHost. The parsing tests hold a PasswordEnv
 * first, because a password in the developer's own environment would otherwise replace the
 * expected one. Profiles are real files in a temporary folder, which also lets the tests see
 * against which folder a relative module path is resolved. The helper tests are tables of input
 * and expected result and touch no environment or file.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "host/ModuleHost.h"
#include "host/StartupProfile.h"
#include "rtl/Exceptions.h"

namespace {

using brivel::host::HostOptions;
using brivel::host::ModuleHost;
using brivel::host::ParseHostOptions;

// Removes BRIVEL_PASSWORD for the length of a test and puts the earlier state back, also when the
// test itself sets the variable.
class PasswordEnv {
 public:
  PasswordEnv() : had_(qEnvironmentVariableIsSet("BRIVEL_PASSWORD")), saved_(qgetenv("BRIVEL_PASSWORD")) {
    qunsetenv("BRIVEL_PASSWORD");
  }
  ~PasswordEnv() { had_ ? qputenv("BRIVEL_PASSWORD", saved_) : qunsetenv("BRIVEL_PASSWORD"); }

 private:
  // Kept apart from the value because qgetenv returns an empty array both for an unset and for an
  // empty variable.
  bool had_;
  QByteArray saved_;
};

// The file is closed, and so flushed, when it goes out of scope on return; the parser then reads
// the whole text. The name is fixed, so a second call with the same folder overwrites the first
// profile.
QString WriteProfile(const QTemporaryDir& dir, const QByteArray& text) {
  const QString path = dir.filePath(QStringLiteral("perfil.ini"));
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
  return path;
}

TEST(HostOptions, ProfileFlagsAndThePasswordVariable) {
  PasswordEnv env;
  QTemporaryDir dir;
  const QString profile =
      WriteProfile(dir,
                   "[Inicio]\nProtocolo=TCP\nSesion=7\nServidor=127.0.0.1:50051\nUsuario=DEMO\n"
                   "Clave=del-perfil\nTipoUsuario=10CSSSSSSSSS00000000000000000042\n"
                   "Criterio=COD_EMPR = 10\nVersion=4.2.0;2026-11-30\nModulo=lib/libKGnLgpav.so\n");
  HostOptions options =
      ParseHostOptions({"brivel", "--profile", profile, "--user", "OTRO", "--screenshot", "x.png"});
  EXPECT_EQ(options.values.protocol, QStringLiteral("TCP"));
  EXPECT_EQ(options.values.session, QStringLiteral("7"));
  EXPECT_EQ(options.values.server, QStringLiteral("127.0.0.1:50051"));
  EXPECT_EQ(options.values.user, QStringLiteral("OTRO"));  // the flag wins over the profile
  EXPECT_EQ(options.values.password, QStringLiteral("del-perfil"));
  EXPECT_EQ(options.values.userType, QStringLiteral("10CSSSSSSSSS00000000000000000042"));
  // The value itself holds an equals sign, so only the first one on the line may separate key and
  // value.
  EXPECT_EQ(options.values.criteria, QStringLiteral("COD_EMPR = 10"));
  EXPECT_EQ(options.values.versionAndDate, QStringLiteral("4.2.0;2026-11-30"));
  // The relative Modulo entry is resolved against the folder of the profile, not the working
  // directory.
  EXPECT_EQ(options.modulePath, dir.filePath(QStringLiteral("lib/libKGnLgpav.so")));
  EXPECT_EQ(options.screenshotFile, QStringLiteral("x.png"));

  // From here on the variable is set and must win over the Clave entry of the same profile.
  qputenv("BRIVEL_PASSWORD", "del-entorno");
  EXPECT_EQ(ParseHostOptions({"brivel", "--profile", profile}).values.password,
            QStringLiteral("del-entorno"));

  // Version and date may come apart; a version that carries its date keeps it.
  EXPECT_EQ(ParseHostOptions({"brivel", "--client-version", "4.3", "--client-date", "2026-12-01"})
                .values.versionAndDate,
            QStringLiteral("4.3;2026-12-01"));
  // The profile's version already has a date after the semicolon, so the separate date flag is
  // ignored.
  EXPECT_EQ(
      ParseHostOptions({"brivel", "--profile", profile, "--client-date", "2027-01-01"}).values.versionAndDate,
      QStringLiteral("4.2.0;2026-11-30"));

  // Without a profile the module is looked for beside the program.
  options = ParseHostOptions({"brivel", "--protocol", "DCOM"});
  EXPECT_EQ(options.values.protocol, QStringLiteral("DCOM"));
  EXPECT_TRUE(options.modulePath.endsWith(QStringLiteral("/../lib/libKGnLgpav.so")));
}

TEST(HostOptions, BadArgumentsAreRefusedWithAReason) {
  PasswordEnv env;
  const QStringList bad[] = {
      {"brivel", "--password", "visible-en-ps"},  // a password never travels as a flag
      {"brivel", "--user"},
      {"brivel", "--profile", "/no/existe/perfil.ini"},
      {"brivel", "suelto"},
  };
  for (const QStringList& arguments : bad)
    EXPECT_THROW(ParseHostOptions(arguments), rtl::Exception) << arguments.join(u' ').toStdString();
}

TEST(HostOptions, HandshakeNumbersAndProgramNames) {
  struct NumberCase {
    const char* userType;
    int number;
  };
  // The number is what follows the letter and nine flag characters: in "7DSSSSSSSSS12345" that
  // leaves 12345. Text that is too short, has no known letter, is not numeric or overflows an int
  // gives 0. In the "1AC" row, counting from the "A" would leave "S000…09", which is no number;
  // counting from the "C" gives 9.
  const NumberCase numbers[] = {
      {"10CSSNSSNNNN00000000000000000042", 42},
      {"7DSSSSSSSSS12345", 12345},
      {"3ASSSSSSSSS 77 ", 77},
      {"1ACSSSSSSSSS00000000000000000009", 9},  // "C" is looked for before "A"
      {"10CSSN", 0},
      {"10XSSSSSSSSS42", 0},
      {"10CSSSSSSSSSdoce", 0},
      {"10CSSSSSSSSS99999999999999999999", 0},
      {"", 0},
  };
  for (const NumberCase& c : numbers)
    EXPECT_EQ(ModuleHost::AdministratorNumber(QString::fromLatin1(c.userType)), c.number) << c.userType;

  struct NameCase {
    const char* path;
    const char* program;
  };
  // Folder, "lib" prefix and everything from the first dot are dropped, so "libKGnNotas.so.1"
  // loses both suffixes, while a bare name stays as it is.
  const NameCase names[] = {{"/x/lib/libKGnLgpav.so", "KGnLgpav"},
                            {"KGnLgpav.dll", "KGnLgpav"},
                            {"libKGnNotas.so.1", "KGnNotas"},
                            {"KGnOtro", "KGnOtro"}};
  for (const NameCase& c : names)
    EXPECT_EQ(ModuleHost::ProgramNameOf(QString::fromLatin1(c.path)), QString::fromLatin1(c.program))
        << c.path;
}

}  // namespace
