/*
 * Checks how the arguments of the host program become a HostOptions, or an rtl::Exception that
 * tells why they were refused. Values come from an ini profile, from flags and from one
 * environment variable, and the tests fix which source wins and what is refused. Further tests
 * cover the helpers that read a number out of a user type, a program name out of a module path,
 * and a module's path out of its bare name. The environment belongs to the whole process, so a
 * test that changes it has to put it back, and profiles are written to temporary folders that must
 * outlive the parse.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "host/ModuleHost.h"
#include "host/ModuleLocation.h"
#include "host/StartupProfile.h"
#include "rtl/Exceptions.h"

namespace {

using brivel::host::HostOptions;
using brivel::host::ModuleHost;
using brivel::host::ParseHostOptions;

// Clears the password variable for the life of a test and puts it back afterwards. The variable
// wins over the profile, so one left set in the shell would break the check for "del-perfil". A
// test may also set it freely after this object is made.
class PasswordEnv {
 public:
  // The initializers run before the body, so the old value is saved before the variable is unset.
  PasswordEnv() : had_(qEnvironmentVariableIsSet("BRIVEL_PASSWORD")), saved_(qgetenv("BRIVEL_PASSWORD")) {
    qunsetenv("BRIVEL_PASSWORD");
  }
  // had_ keeps a variable that was set but empty apart from one that was not set at all.
  ~PasswordEnv() { had_ ? qputenv("BRIVEL_PASSWORD", saved_) : qunsetenv("BRIVEL_PASSWORD"); }

 private:
  bool had_;
  QByteArray saved_;
};

// Each call in the same folder replaces the previous profile, as the name is fixed and WriteOnly
// truncates. The file is closed when the function returns, so the text is on disk before the
// parser opens it.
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
  EXPECT_EQ(options.values.criteria, QStringLiteral("COD_EMPR = 10"));
  EXPECT_EQ(options.values.versionAndDate, QStringLiteral("4.2.0;2026-11-30"));
  // The profile's relative Modulo is resolved against the profile's own folder, not the working
  // directory.
  EXPECT_EQ(options.modulePath, dir.filePath(QStringLiteral("lib/libKGnLgpav.so")));
  EXPECT_EQ(options.screenshotFile, QStringLiteral("x.png"));

  // Set only after the first parse, which had to show the profile's password. The same profile now
  // yields the variable's value.
  qputenv("BRIVEL_PASSWORD", "del-entorno");
  EXPECT_EQ(ParseHostOptions({"brivel", "--profile", profile}).values.password,
            QStringLiteral("del-entorno"));

  // Version and date may come apart; a version that carries its date keeps it.
  EXPECT_EQ(ParseHostOptions({"brivel", "--client-version", "4.3", "--client-date", "2026-12-01"})
                .values.versionAndDate,
            QStringLiteral("4.3;2026-12-01"));
  // The profile's version already has a date after the semicolon, so 2027-01-01 is dropped, while
  // the bare "4.3" above was joined to its date.
  EXPECT_EQ(
      ParseHostOptions({"brivel", "--profile", profile, "--client-date", "2027-01-01"}).values.versionAndDate,
      QStringLiteral("4.2.0;2026-11-30"));

  // Without a profile the module is looked for beside the program.
  options = ParseHostOptions({"brivel", "--protocol", "DCOM"});
  EXPECT_EQ(options.values.protocol, QStringLiteral("DCOM"));
  // Only the end is compared, since the folders before it depend on where the test program lies.
  EXPECT_TRUE(options.modulePath.endsWith(QStringLiteral("/lib/libKGnLgpav.so")))
      << options.modulePath.toStdString();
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

// A value the module would fail on, or drop, is refused here with the file, section and key (or
// the flag) it came from; what the module reads well passes.
TEST(HostOptions, BrokenValuesAreRefusedNamingWhereTheyCameFrom) {
  PasswordEnv env;
  QTemporaryDir dir;
  struct Case {
    const char* profile;  // nullptr: no profile
    QStringList flags;
    const char* message;  // empty: accepted; "%1" stands for the profile's path
  };
  // The Servidor cases carry a well-formed TipoUsuario, so that the port is the only thing to
  // refuse. Ports 0 and 70000 fall outside 1 to 65535. A bad profile server passes when --server
  // replaces it, so only the winning value is judged. "::1" passes although it has colons, and so
  // does ":50051" without a host.
  const Case cases[] = {
      {"[Inicio]\nServidor=127.0.0.1:notaport\nTipoUsuario=1CSSSSSSSSS\n",
       {},
       "El perfil %1, sección [Inicio], clave Servidor: el puerto de '127.0.0.1:notaport' no es un número"},
      {"[Inicio]\nServidor=equipo:0\nTipoUsuario=1CSSSSSSSSS\n",
       {},
       "clave Servidor: el puerto de 'equipo:0'"},
      {"[Inicio]\nServidor=equipo:\nTipoUsuario=1CSSSSSSSSS\n", {}, "clave Servidor"},
      {nullptr, {"--server", "127.0.0.1:70000"}, "La opción --server: el puerto de '127.0.0.1:70000'"},
      {"[Inicio]\nServidor=127.0.0.1:notaport\nTipoUsuario=1CSSSSSSSSS\n",
       {"--server", "127.0.0.1:50051"},
       ""},
      {"[Inicio]\nTipoUsuario=CSSSSSSSSS00000000000000000001\n",
       {},
       "El perfil %1, sección [Inicio], clave TipoUsuario: 'CSSSSSSSSS00000000000000000001' no empieza por "
       "el "
       "código de empresa"},
      {"[Inicio]\nTipoUsuario=1SSSSSSSSS\n",
       {},
       "clave TipoUsuario: '1SSSSSSSSS' no tiene la letra del tipo"},
      {"[Inicio]\nTipoUsuario=1CSSSSSSSSS0000000000000000000x\n",
       {},
       "clave TipoUsuario: el número de administrador '0000000000000000000x'"},
      {"[Inicio]\nTipoUsuario=1CSSSSSSSSS\n",
       {"--user-type", "x1C"},
       "La opción --user-type: 'x1C' no empieza por el código de empresa"},
      {"[Inicio]\nUsuario=DEMO\nTipoUsuario=\n",
       {},
       "El perfil %1, sección [Inicio], clave TipoUsuario: falta"},
      {"Inicio]\nTipoUsuario=1CSSSSSSSSS\n", {}, "El perfil %1 no tiene la sección [Inicio]"},
      {"[Inicio]\nServidor=\nTipoUsuario=10DSSSSSSSSS 42 \n", {}, ""},
      {"[Inicio]\nServidor=::1\nTipoUsuario=1A\n", {}, ""},
      {"[Inicio]\nServidor=:50051\nTipoUsuario=1CSSSSSSSSS\n", {}, ""},
      {nullptr, {"--server", "equipo01"}, ""},  // without a profile the user type may come later
  };
  for (const Case& c : cases) {
    // Both branches must be const char*, hence c_str(); the trace copies the text at once, so the
    // temporary string may die.
    SCOPED_TRACE(c.profile ? c.profile : c.flags.join(u' ').toStdString().c_str());
    QStringList arguments{"brivel"};
    QString path;
    if (c.profile) {
      path = WriteProfile(dir, c.profile);
      arguments << "--profile" << path;
    }
    arguments << c.flags;
    // With replace, unlike arg, a message without "%1" is left as it is and raises no warning.
    const QString expected = QString::fromUtf8(c.message).replace(QStringLiteral("%1"), path);
    try {
      ParseHostOptions(arguments);
      EXPECT_TRUE(expected.isEmpty()) << "aceptado";
    } catch (const rtl::Exception& e) {
      // Every string contains the empty one, so the next check cannot catch an accepted case that
      // throws; this one does.
      EXPECT_FALSE(expected.isEmpty()) << e.Message().toStdString();
      EXPECT_TRUE(e.Message().contains(expected)) << e.Message().toStdString();
    }
  }
}

TEST(HostOptions, HandshakeNumbersAndProgramNames) {
  struct NumberCase {
    const char* userType;
    int number;
  };
  // The number follows the type letter and nine S or N marks. In
  // "1ACSSSSSSSSS00000000000000000009", counting from "A" would leave "S000…9", which is no
  // number; counting from "C" gives 9. Missing marks, an unknown letter, text or a number too
  // large for an int all give 0.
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
  // The folder, a leading "lib" and everything from the first dot go, so "libKGnNotas.so.1" gives
  // "KGnNotas".
  const NameCase names[] = {{"/x/lib/libKGnLgpav.so", "KGnLgpav"},
                            {"KGnLgpav.dll", "KGnLgpav"},
                            {"libKGnNotas.so.1", "KGnNotas"},
                            {"KGnOtro", "KGnOtro"}};
  for (const NameCase& c : names)
    EXPECT_EQ(ModuleHost::ProgramNameOf(QString::fromLatin1(c.path)), QString::fromLatin1(c.program))
        << c.path;
}

// Without --profile the user's own profile is read when there is one.
TEST(HostOptions, TheUsersOwnProfileIsReadWhenNoneIsGiven) {
  PasswordEnv env;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  // Points the lookup at an empty folder, so the first parse finds no profile, not even one
  // belonging to whoever runs the test.
  qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
  EXPECT_TRUE(ParseHostOptions({"brivel"}).values.user.isEmpty());
  ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Brivel"))));
  // The path must be asked for after the variable is changed, and its folder must exist, because
  // opening a file does not create folders.
  QFile profile(brivel::host::DefaultProfile());
  ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
  profile.write("[Inicio]\nUsuario=ANA\nTipoUsuario=1CSSSSSSSSS\n");
  // Closing writes out the buffered text before the next parse reads it.
  profile.close();
  EXPECT_EQ(ParseHostOptions({"brivel", "--module", "KGnLgpav"}).values.user, QStringLiteral("ANA"));
  EXPECT_EQ(ParseHostOptions({"brivel", "--user", "LUIS"}).values.user, QStringLiteral("LUIS"));
  // A null array means the variable was not set, so it is removed again rather than left empty.
  saved.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", saved);
}

// A module named without a path is found beside the program, installed layout first; a path
// is taken as given.
TEST(HostOptions, ModuleByNameIsFoundFromTheProgramsFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString bin = dir.filePath(QStringLiteral("bin"));
  // Empty files are enough, as the lookup goes by name and place and loads nothing.
  const auto place = [&](const QString& relative) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(dir.filePath(relative)).absolutePath()));
    QFile file(dir.filePath(relative));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  };
  place(QStringLiteral("lib/libKGnWebse.so"));
  place(QStringLiteral("lib/brivel/libKGnLgpav.so"));
  place(QStringLiteral("lib/libKGnLgpav.so"));
  struct Case {
    const char* value;
    QString expected;
  };
  // KGnLgpav lies in both folders and lib/brivel wins; KGnWebse is only in lib. KGnNoHay is in
  // neither and still gets the installed path, so a result does not prove that the file exists.
  const Case cases[] = {
      {"KGnLgpav", dir.filePath(QStringLiteral("lib/brivel/libKGnLgpav.so"))},
      {"libKGnLgpav.so", dir.filePath(QStringLiteral("lib/brivel/libKGnLgpav.so"))},
      {"KGnWebse", dir.filePath(QStringLiteral("lib/libKGnWebse.so"))},
      {"KGnNoHay", dir.filePath(QStringLiteral("lib/brivel/libKGnNoHay.so"))},
      {"otra/libKGnLgpav.so", QStringLiteral("otra/libKGnLgpav.so")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(brivel::host::LocateModule(QString::fromLatin1(c.value), bin), c.expected) << c.value;
}

}  // namespace
