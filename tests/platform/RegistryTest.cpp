/*
 * Checks a registry kept in a text file, with keys as bracketed headers and values as lines below
 * them. The fixture points the configuration folder at a temporary directory, so each test starts
 * without a file and leaves the user's own alone. The TRegistry objects share their data through
 * that file: what one writes, another reads, and a test can also write or read the text directly.
 * That is how the tests cover both the values and the treatment of lines written by hand.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/Registry.h"

namespace {

// XDG_CONFIG_HOME decides where the registry file lies, so it has to be set before a TRegistry is
// used. GoogleTest builds a new fixture for each test, which gives each one its own empty
// directory.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    saved_ = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
  }
  void TearDown() override { qputenv("XDG_CONFIG_HOME", saved_); }

  // Reads the raw text past TRegistry. A file that can't be opened gives an empty string, so a
  // search in it simply finds nothing.
  QString FileText() const {
    QFile file(brivel::RegistryFilePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  QTemporaryDir dir_;
  QByteArray saved_;
};

TEST_F(RegistryTest, ValuesSurviveInTheFileAndCompareWithoutCase) {
  {
    // The writer ends with this block, so the reader below has to get its values from the file and
    // not from an object still open.
    TRegistry writer(HKEY_CURRENT_USER);
    ASSERT_TRUE(writer.OpenKey(QStringLiteral("\\SOFTWARE\\BRIVEL\\KGnLgpav"), true));
    writer.WriteInteger(QStringLiteral("HANDLE"), 77);
    writer.WriteInteger(QStringLiteral("ADMON"), -5);
    // Quotes, backslashes, a line break, an equals sign and an accented letter would each upset a
    // simple name=value line if they were not escaped or encoded.
    writer.WriteString(QStringLiteral("VINCULOS"),
                       QStringLiteral("Interfaz \"Pavik\" C:\\Brivel\nsegunda=línea"));
  }
  EXPECT_EQ(brivel::RegistryFilePath(), dir_.path() + QStringLiteral("/Brivel/registry.ini"));
  EXPECT_TRUE(FileText().contains(QStringLiteral("[HKEY_CURRENT_USER\\SOFTWARE\\BRIVEL\\KGnLgpav]")));

  TRegistry reader;  // HKEY_CURRENT_USER by default
  ASSERT_TRUE(reader.OpenKey(QStringLiteral("\\software\\brivel\\kgnlgpav"), false));
  EXPECT_EQ(reader.ReadInteger(QStringLiteral("handle")), 77);
  EXPECT_EQ(reader.ReadInteger(QStringLiteral("ADMON")), -5);
  EXPECT_EQ(reader.ReadString(QStringLiteral("Vinculos")),
            QStringLiteral("Interfaz \"Pavik\" C:\\Brivel\nsegunda=línea"));
  // Names come back in the order they were written and in the spelling of the writer, although
  // this reader opened the key in lower case.
  EXPECT_EQ(reader.GetValueNames(), (QStringList{"HANDLE", "ADMON", "VINCULOS"}));
  // A missing text reads as empty, while a missing integer raises, as the next test shows.
  // ValueExists tells a missing text from an empty one.
  EXPECT_EQ(reader.ReadString(QStringLiteral("NoExiste")), QString());
  EXPECT_FALSE(reader.ValueExists(QStringLiteral("NoExiste")));

  // Rewriting keeps the value's place and its first spelling.
  TRegistry rewriter;
  ASSERT_TRUE(rewriter.OpenKey(QStringLiteral("\\SOFTWARE\\BRIVEL\\KGnLgpav"), false));
  rewriter.WriteInteger(QStringLiteral("handle"), 78);
  EXPECT_EQ(rewriter.GetValueNames(), (QStringList{"HANDLE", "ADMON", "VINCULOS"}));
  EXPECT_EQ(rewriter.ReadInteger(QStringLiteral("HANDLE")), 78);
}

TEST_F(RegistryTest, WrongTypesAndMissingIntegersRaise) {
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\SOFTWARE\\BRIVEL"), true));
  // The text looks like a number on purpose. Types are not converted, so reading "12" as an
  // integer raises.
  registry.WriteString(QStringLiteral("Texto"), QStringLiteral("12"));
  registry.WriteInteger(QStringLiteral("Numero"), 12);
  EXPECT_THROW(registry.ReadInteger(QStringLiteral("Texto")), ERegistryException);
  EXPECT_THROW(registry.ReadString(QStringLiteral("Numero")), ERegistryException);
  EXPECT_THROW(registry.ReadInteger(QStringLiteral("Falta")), ERegistryException);

  TRegistry readOnly;
  ASSERT_TRUE(readOnly.OpenKeyReadOnly(QStringLiteral("\\SOFTWARE\\BRIVEL")));
  EXPECT_THROW(readOnly.WriteString(QStringLiteral("Texto"), QStringLiteral("x")), ERegistryException);
  // The refused write changed nothing: the old text is still there.
  EXPECT_EQ(readOnly.ReadString(QStringLiteral("Texto")), QStringLiteral("12"));

  // No key has been opened on this object, so there is nowhere to read from and it raises instead
  // of returning an empty text.
  TRegistry closed;
  EXPECT_THROW(closed.ReadString(QStringLiteral("Texto")), ERegistryException);
}

TEST_F(RegistryTest, KeysNestDeleteAsTreesAndRootsStayApart) {
  TRegistry registry;
  // With false, a missing key is not created. The next line shows that no part of its path was
  // created either.
  EXPECT_FALSE(registry.OpenKey(QStringLiteral("\\SOFTWARE\\BRIVEL\\KGnLgpav"), false));
  EXPECT_FALSE(registry.KeyExists(QStringLiteral("\\SOFTWARE")));
  // Creating a key creates the keys above it as well, so \SOFTWARE exists after this.
  ASSERT_TRUE(registry.CreateKey(QStringLiteral("\\SOFTWARE\\BRIVEL\\KGnLgpav\\Sub")));
  ASSERT_TRUE(registry.CreateKey(QStringLiteral("\\SOFTWARE\\BRIVEL\\KGnNotas")));
  EXPECT_TRUE(registry.KeyExists(QStringLiteral("\\SOFTWARE")));

  // A relative path is below the open key.
  ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\SOFTWARE"), false));
  EXPECT_TRUE(registry.KeyExists(QStringLiteral("BRIVEL\\KGnLgpav")));
  ASSERT_TRUE(registry.OpenKey(QStringLiteral("Brivel"), false));
  // The path keeps the spelling used to open it, "Brivel", although the key was created as
  // "BRIVEL". It has no leading backslash.
  EXPECT_EQ(registry.CurrentPath(), QStringLiteral("SOFTWARE\\Brivel"));
  // Lists the direct children alone: Sub lies one level deeper and doesn't appear.
  EXPECT_EQ(registry.GetKeyNames(), (QStringList{"KGnLgpav", "KGnNotas"}));
  registry.WriteString(QStringLiteral("VINCULOS"), QStringLiteral("x"));

  // Deletes the key with everything below it, here Sub. The sibling key and the values of the open
  // parent stay, and deleting the same key again answers false.
  EXPECT_TRUE(registry.DeleteKey(QStringLiteral("\\SOFTWARE\\BRIVEL\\KGnLgpav")));
  EXPECT_FALSE(registry.KeyExists(QStringLiteral("\\SOFTWARE\\BRIVEL\\KGnLgpav\\Sub")));
  EXPECT_FALSE(registry.DeleteKey(QStringLiteral("\\SOFTWARE\\BRIVEL\\KGnLgpav")));
  EXPECT_TRUE(registry.KeyExists(QStringLiteral("\\SOFTWARE\\BRIVEL\\KGnNotas")));
  EXPECT_EQ(registry.ReadString(QStringLiteral("VINCULOS")), QStringLiteral("x"));

  TRegistry classes(HKEY_CLASSES_ROOT);
  // The same path under another root is a different key, so neither root sees what was written
  // under the other.
  EXPECT_FALSE(classes.KeyExists(QStringLiteral("\\SOFTWARE\\BRIVEL")));
  ASSERT_TRUE(classes.OpenKey(QStringLiteral("\\KGnLgpavBD.KGnLgpav"), true));
  classes.WriteInteger(QStringLiteral("Port"), 50051);
  EXPECT_TRUE(FileText().contains(QStringLiteral("[HKEY_CLASSES_ROOT\\KGnLgpavBD.KGnLgpav]")));
  EXPECT_FALSE(TRegistry(HKEY_CURRENT_USER).KeyExists(QStringLiteral("\\KGnLgpavBD.KGnLgpav")));
}

TEST_F(RegistryTest, HandEditedFileIsReadAndBadLinesIgnored) {
  QDir().mkpath(dir_.path() + QStringLiteral("/Brivel"));
  QFile file(brivel::RegistryFilePath());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The number after dword: is read as decimal, so dword:12 gives 12 and not 18. The value with xx
  // is dropped and counts as missing, and the readable line after it is still taken.
  file.write(
      "; notas\n[HKEY_CURRENT_USER\\SOFTWARE\\BRIVEL\\KGnLgpav]\n\"HANDLE\"=dword:12\nbasura\n"
      "\"ADMON\"=dword:xx\n\"Nombre\"=\"con \\\"comillas\\\"\"\n");
  file.close();
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\SOFTWARE\\BRIVEL\\KGnLgpav"), false));
  EXPECT_EQ(registry.ReadInteger(QStringLiteral("HANDLE")), 12);
  EXPECT_FALSE(registry.ValueExists(QStringLiteral("ADMON")));
  EXPECT_EQ(registry.ReadString(QStringLiteral("Nombre")), QStringLiteral("con \"comillas\""));
}

// What a script writes by hand: bare value names and texts. They are read, and a later write
// rewrites the file without losing them or the lines the reader does not know.
TEST_F(RegistryTest, BareNamesAreReadAndKeptWhenTheFileIsRewritten) {
  QDir().mkpath(dir_.path() + QStringLiteral("/Brivel"));
  QFile file(brivel::RegistryFilePath());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(
      "[HKEY_CLASSES_ROOT\\CLSID\\{907B211F-16A9-4557-B3AA-A2F27DB79C17}]\n"
      "ProgID=\"KGnLgpavBD.KGnLgpav\"\nPort=dword:52011\nServidor = equipo01\n; nota del script\nbasura\n");
  file.close();
  const QString key = QStringLiteral("\\CLSID\\{907B211F-16A9-4557-B3AA-A2F27DB79C17}");
  const struct {
    const char* name;
    bool integer;
    const char* text;
    int number;
  } cases[] = {
      {"ProgID", false, "KGnLgpavBD.KGnLgpav", 0},
      {"port", true, "", 52011},
      {"Servidor", false, "equipo01", 0},
  };
  // The first round reads the text as written by hand, the second reads what the registry wrote
  // back. Equal results show that bare names and texts survive the rewrite.
  for (int round = 0; round < 2; ++round) {
    TRegistry registry(HKEY_CLASSES_ROOT);
    ASSERT_TRUE(registry.OpenKeyReadOnly(key));
    EXPECT_EQ(registry.GetValueNames(),
              (QStringList{QStringLiteral("ProgID"), QStringLiteral("Port"), QStringLiteral("Servidor")}));
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      if (c.integer)
        EXPECT_EQ(registry.ReadInteger(QLatin1String(c.name)), c.number);
      else
        EXPECT_EQ(registry.ReadString(QLatin1String(c.name)), QLatin1String(c.text));
    }
    // A write to another key rewrites the whole file.
    TRegistry user;
    ASSERT_TRUE(user.OpenKey(QStringLiteral("\\SOFTWARE\\BRIVEL\\KGnLgpav"), true));
    // The number differs in each round, 7 and then 8, so there is always a change to write.
    user.WriteInteger(QStringLiteral("HANDLE"), 7 + round);
  }
  EXPECT_TRUE(FileText().contains(QStringLiteral("; nota del script\nbasura\n")));
}

// Warnings of the registry, caught for one test.
class CaughtWarnings {
 public:
  // The list is static and outlives the object, so texts of an earlier use have to be cleared
  // here.
  CaughtWarnings() {
    texts().clear();
    // Qt takes a plain function pointer, so the lambda can't capture anything and reaches the list
    // through a static function. Messages of other types are swallowed while this handler is
    // installed.
    previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
      if (type == QtWarningMsg) texts() << text;
    });
  }
  ~CaughtWarnings() { qInstallMessageHandler(previous_); }
  static QStringList& texts() {
    static QStringList caught;
    return caught;
  }

 private:
  QtMessageHandler previous_;
};

// Lines the reader cannot read (before any key, not a value, not UTF-8, under a header that does
// not close) survive every rewrite byte for byte and are each reported once, however often the
// file is read; what can be read around them is read, and nothing under the broken header is
// taken for a value of the key before it.
TEST_F(RegistryTest, UnreadableLinesAreKeptByteForByteAndReportedOnce) {
  QDir().mkpath(dir_.path() + QStringLiteral("/Brivel"));
  // In order: text before the first key, a line that is no value, a byte that is not valid UTF-8,
  // and a header without its closing bracket. The order matters for the search and for the line
  // numbers below.
  const QByteArray unreadable[] = {
      "suelto antes de toda clave",
      "basura",
      "\"Descripci\xf3n\"=\"en Latin-1\"",
      "[HKEY_CURRENT_USER\\SOFTWARE\\BRIVEL\\Roto",
  };
  // Starts with a UTF-8 byte order mark and ends its lines in CR LF, as Windows editors may do.
  // The reader has to cope with both.
  const QByteArray text = "\xEF\xBB\xBF; notas\r\n" + unreadable[0] +
                          "\r\n[HKEY_CURRENT_USER\\SOFTWARE\\BRIVEL\\KGnLgpav] ; del script\r\n"
                          "\"HANDLE\"=dword:12\r\n" +
                          unreadable[1] + "\r\n" + unreadable[2] + "\r\n" + unreadable[3] +
                          "\r\n\"Dentro\"=dword:1\r\n"
                          "[HKEY_CURRENT_USER\\SOFTWARE\\BRIVEL\\Otro]\r\n\"Valor\"=\"v\"\r\n";
  {
    QFile file(brivel::RegistryFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  CaughtWarnings warnings;
  for (int round = 0; round < 3; ++round) {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\SOFTWARE\\BRIVEL\\KGnLgpav"), false));
    // Each round finds what the previous one wrote: 12, then 13, then 14. The file is thus read
    // and rewritten three times.
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("HANDLE")), 12 + round);
    // "Dentro" stands under the broken header and must not show up as a value of the key before
    // it.
    EXPECT_EQ(registry.GetValueNames(), QStringList{QStringLiteral("HANDLE")});
    registry.WriteInteger(QStringLiteral("HANDLE"), 13 + round);
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\SOFTWARE\\BRIVEL\\Otro"), false));
    EXPECT_EQ(registry.ReadString(QStringLiteral("Valor")), QStringLiteral("v"));
  }
  QFile file(brivel::RegistryFilePath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray rewritten = file.readAll();
  qsizetype at = 0;
  for (const QByteArray& line : unreadable) {
    // Searching from the last position also checks that the lines kept their order. The line feed
    // directly after the text means the rewritten file uses plain LF endings.
    const qsizetype found = rewritten.indexOf(line + '\n', at);
    // A missing line gives -1. As the position is never negative, that fails even at position 0,
    // where -1 is not greater than -1.
    EXPECT_GT(found, at - 1) << line.toStdString() << "\n" << rewritten.toStdString();
    at = qMax(at, found);
  }
  EXPECT_TRUE(rewritten.contains("; notas\n"));
  EXPECT_TRUE(rewritten.contains("] ; del script\n"));
  EXPECT_TRUE(rewritten.contains("\"Dentro\"=dword:1\n"));

  // Three rounds with several reads each still give four warnings, one for each unreadable line.
  // The value under the broken header is kept without a warning of its own.
  ASSERT_EQ(warnings.texts().size(), 4) << warnings.texts().join(u'\n').toStdString();
  const int lineNumbers[] = {2, 5, 6, 7};
  for (int i = 0; i < 4; ++i) {
    const QString& warning = warnings.texts().at(i);
    EXPECT_TRUE(warning.startsWith(QStringLiteral("Aviso: el registro ") + brivel::RegistryFilePath() +
                                   QStringLiteral(", línea %1, no se puede leer").arg(lineNumbers[i])))
        << warning.toStdString();
    EXPECT_TRUE(warning.endsWith(QStringLiteral("se conserva tal cual"))) << warning.toStdString();
  }
}

}  // namespace
