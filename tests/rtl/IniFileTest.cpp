/*
 * Exercises IniFile against real files in a temporary folder. Most tests write raw bytes, change
 * them through IniFile and compare the raw bytes afterwards, so spelling, comments, encoding and
 * line ends are checked as well as values. Where a test must prove that something reached the
 * disk, it reads the bytes or opens a second IniFile on the same path. Writes go to disk at once,
 * except in the one test that asks for buffering.
 */
#include <QFile>
#include <QTemporaryDir>

#include "RtlTestSupport.h"
#include "rtl/Exceptions.h"
#include "rtl/IniFile.h"

namespace {

using rtl::IniFile;

// GoogleTest builds a new fixture for each test, so each has its own empty folder, removed with
// the fixture.
class IniFileTest : public ::testing::Test {
 protected:
  QString Path(const QString& name = QStringLiteral("textos.ini")) const { return dir_.filePath(name); }

  // ASSERT_TRUE needs a void function and leaves only this helper, not the calling test. The file
  // is opened without text mode so that "\r\n" stays as given, and it is closed on return, before
  // IniFile opens it.
  void WriteBytes(const QByteArray& bytes, const QString& name = QStringLiteral("textos.ini")) const {
    QFile f(Path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }

  // A file that cannot be opened gives an empty array, the same as an empty file.
  QByteArray ReadBytes(const QString& name = QStringLiteral("textos.ini")) const {
    QFile f(Path(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  QTemporaryDir dir_;
};

// Keys "0" to "12" in file order: an implementation that sorts would give 0, 1, 10, 11, 12, 2 ...
QByteArray MontoSection() {
  QByteArray text = "; montos en letras\n[MONTO]\n";
  for (int k = 0; k <= 12; ++k) text += QByteArray::number(k) + "=valor" + QByteArray::number(k) + "\n";
  return text + "\n[CORREO]\nServidor=smtp.local\n";
}

QStringList ZeroToTwelve() {
  QStringList keys;
  for (int k = 0; k <= 12; ++k) keys << QString::number(k);
  return keys;
}

TEST_F(IniFileTest, SectionKeysComeInFileOrderAndKeepItWhenRewritten) {
  WriteBytes(MontoSection());
  IniFile ini(Path());
  EXPECT_EQ(ini.ReadSection("MONTO"), ZeroToTwelve());

  ini.WriteString("monto", "5", "nuevo");
  ini.WriteString("MONTO", "10", "diez");
  EXPECT_EQ(ini.ReadSection("MONTO"), ZeroToTwelve());
  // A new object has to load the file, so this checks the order on disk and not just the one in
  // memory.
  EXPECT_EQ(IniFile(Path()).ReadSection("Monto"), ZeroToTwelve());

  QByteArray expected = MontoSection();
  // Each pattern includes the key, the value and the line end, so it matches exactly one line of
  // the section.
  expected.replace("5=valor5\n", "5=nuevo\n").replace("10=valor10\n", "10=diez\n");
  EXPECT_EQ(ReadBytes(), expected);  // comment, blank line and the other section untouched
}

TEST_F(IniFileTest, SectionsAndKeysCompareWithoutCase) {
  WriteBytes("[Grilla]\n  ColorFilaA = clWhite\n");
  IniFile ini(Path());
  EXPECT_EQ(ini.ReadString("GRILLA", "colorfilaa"), "clWhite");
  EXPECT_TRUE(ini.SectionExists("grilla"));
  EXPECT_TRUE(ini.ValueExists("GRILLA", "COLORFILAA"));
  EXPECT_FALSE(ini.ValueExists("GRILLA", "ColorFoco"));
  ini.WriteString("GRILLA", "COLORFILAA", "clRed");
  EXPECT_EQ(ReadBytes(), "[Grilla]\n  ColorFilaA = clRed\n");  // the line keeps its spelling and spacing
}

TEST_F(IniFileTest, NewKeysGoAfterTheLastKeyOfTheirSectionAndNewSectionsAtTheEnd) {
  WriteBytes("[A]\nx=1\n; nota\n\n[B]\ny=2\n");
  IniFile ini(Path());
  ini.WriteString("A", "z", "3");
  ini.WriteString("C", "w", "4");
  // The new key z goes directly after x=1, ahead of the comment and the blank line that close
  // section A. The new section C is set off by a blank line.
  EXPECT_EQ(ReadBytes(), "[A]\nx=1\nz=3\n; nota\n\n[B]\ny=2\n\n[C]\nw=4\n");
  EXPECT_EQ(ini.ReadSections(), QStringList({"A", "B", "C"}));
  EXPECT_EQ(ini.ReadSectionValues("A"), QStringList({"x=1", "z=3"}));
}

TEST_F(IniFileTest, EraseSectionAndDeleteKey) {
  // The key x appears twice in [A], differing only in case, and the section itself appears again
  // as [a].
  WriteBytes("[A]\nx=1\ny=2\nX=dup\n[B]\nz=3\n[a]\nw=4\n");
  IniFile ini(Path());
  EXPECT_EQ(ini.ReadString("A", "x"), "1");  // the first of duplicated keys counts
  // Both blocks are read as one section, and the repeated key is listed once, in its first place.
  EXPECT_EQ(ini.ReadSection("a"), QStringList({"x", "y", "w"}));
  // Deleting removes x=1 and X=dup together; if only the first went, the second would come to
  // light as the value of x.
  ini.DeleteKey("a", "X");
  EXPECT_EQ(ReadBytes(), "[A]\ny=2\n[B]\nz=3\n[a]\nw=4\n");
  // Both blocks of the section go, [A] and [a], and [B] between them stays.
  ini.EraseSection("A");
  EXPECT_EQ(ReadBytes(), "[B]\nz=3\n");
  EXPECT_FALSE(ini.SectionExists("a"));
  EXPECT_EQ(ini.ReadString("A", "y", "ninguno"), "ninguno");
  ini.DeleteKey("B", "missing");  // nothing to do, no error
  EXPECT_EQ(ReadBytes(), "[B]\nz=3\n");
}

TEST_F(IniFileTest, TypedReadsWithFallbacks) {
  WriteBytes(
      "[T]\nentero=42\nhex=0x10\nnegativo= -7 \ntexto=abc\nsi=1\nno=0\nverdad=true\nN=N\nreal=2.5\n"
      "citado=\" con blancos \"\nsimple='x'\nvacio=\n");
  IniFile ini(Path());
  // The fallbacks are -1 and true. The text "abc" is no number and gives both, while "N" gives -1
  // as an integer but false as a boolean, so the letter itself is understood. Any number other
  // than zero counts as true, -7 included.
  const struct {
    const char* key;
    int integer;
    bool boolean;
  } cases[] = {{"entero", 42, true}, {"hex", 16, true},  {"negativo", -7, true}, {"texto", -1, true},
               {"si", 1, true},      {"no", 0, false},   {"verdad", -1, true},   {"N", -1, false},
               {"falta", -1, true},  {"vacio", -1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ini.ReadInteger("T", c.key, -1), c.integer);
    EXPECT_EQ(ini.ReadBool("T", c.key, true), c.boolean);
  }
  EXPECT_DOUBLE_EQ(ini.ReadFloat("T", "real"), 2.5);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("T", "texto", 9.5), 9.5);
  // One pair of enclosing quotes is removed, and the blanks inside it survive; unquoted blanks
  // around a value, as in negativo, do not matter.
  EXPECT_EQ(ini.ReadString("T", "citado"), " con blancos ");
  EXPECT_EQ(ini.ReadString("T", "simple"), "x");
  EXPECT_EQ(ini.ReadString("T", "vacio", "otro"), "");  // present but empty is not missing
}

TEST_F(IniFileTest, WrittenValuesReadBackExactly) {
  IniFile ini(Path("nuevo/sub/config.ini"));  // the folder is created on the first write
  // Each value could be damaged by plain writing: outer blanks would be trimmed, the value's own
  // quotes stripped, and '=' or ';' might be taken for syntax. The empty text must come back as
  // present, and the last value needs characters outside ASCII.
  const QString values[] = {" con blancos ", "\"entre comillas\"", "'x'", "a=b;c", "", "Configuración ñ €"};
  int k = 0;
  for (const QString& v : values) ini.WriteString("V", QString::number(k++), v);
  ini.WriteInteger("V", "entero", -12);
  ini.WriteBool("V", "bool", true);
  ini.WriteFloat("V", "real", 1234.5);
  IniFile again(Path("nuevo/sub/config.ini"));
  // The counter restarts so that each value is looked up under the key it was written with.
  k = 0;
  for (const QString& v : values) EXPECT_EQ(again.ReadString("V", QString::number(k++)), v);
  EXPECT_EQ(again.ReadInteger("V", "entero"), -12);
  EXPECT_TRUE(again.ReadBool("V", "bool"));
  EXPECT_DOUBLE_EQ(again.ReadFloat("V", "real"), 1234.5);
  // The number is stored with a decimal point.
  EXPECT_TRUE(ReadBytes("nuevo/sub/config.ini").contains("real=1234.5\n"));
}

TEST_F(IniFileTest, Latin1FilesAreReadAndRewrittenAsUtf8) {
  // The bytes F3 and 80 are not valid UTF-8 here, so the file is read in the single-byte Windows
  // encoding, where they mean ó and €.
  WriteBytes(QByteArray("[MONTO]\nMoneda=Peso colombiano\nTexto=Configuraci\xf3n \x80\n"));
  IniFile ini(Path());
  EXPECT_EQ(ini.ReadString("MONTO", "Texto"), QString::fromUtf8("Configuración €"));
  ini.WriteString("MONTO", "Moneda", "Peso");
  // The whole file changes encoding, including the line that was not written: ó becomes C3 B3 and
  // € becomes E2 82 AC.
  EXPECT_EQ(ReadBytes(), QByteArray("[MONTO]\nMoneda=Peso\nTexto=Configuraci\xc3\xb3n \xe2\x82\xac\n"));
}

TEST_F(IniFileTest, KeepsByteOrderMarkAndWindowsLineEnds) {
  WriteBytes("\xEF\xBB\xBF[AYUDAS]\r\nServidorWeb=/srv/ayuda\r\n");
  IniFile ini(Path());
  // The byte order mark must not count as part of the first line, or the section would not be
  // found.
  EXPECT_EQ(ini.ReadString("AYUDAS", "ServidorWeb"), "/srv/ayuda");
  ini.WriteString("AYUDAS", "Otra", "1");
  // The added line ends in "\r\n" like the others, and the mark is kept once at the start.
  EXPECT_EQ(ReadBytes(), "\xEF\xBB\xBF[AYUDAS]\r\nServidorWeb=/srv/ayuda\r\nOtra=1\r\n");
}

TEST_F(IniFileTest, RefusesTextThatWouldBreakTheLayoutAndLosesNothing) {
  WriteBytes("[A]\nx=1\n");
  IniFile ini(Path());
  // Each row would read back as something else: a line break in the value could open a section,
  // "k=v" would split at its first '=', "[B]" would look like a header and ";k" like a comment.
  // Blank keys and empty section names are refused too.
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"A", "x", "1\n[B]\ny=2"}, {"A", "x", "1\r"}, {"A", "k=v", "1"}, {"A", "", "1"},     {"A", " ", "1"},
      {"A", "[B]", "1"},         {"A", ";k", "1"},  {"A]", "x", "1"},  {"A\nB", "x", "1"}, {"", "x", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "|" + c.key + "|" + c.value);
    EXPECT_THROW(ini.WriteString(c.section, c.key, c.value), rtl::Exception);
  }
  // A refused write must leave no trace, neither on disk nor, as the next check shows, in the
  // loaded values.
  EXPECT_EQ(ReadBytes(), "[A]\nx=1\n");
  EXPECT_EQ(ini.ReadString("A", "x"), "1");
}

TEST_F(IniFileTest, UnwritableFileRaisesInputOutputError) {
  WriteBytes("not a folder", "plano");
  // "plano" is an ordinary file, so no folder of that name can be created for config.ini. Reading
  // still falls back quietly; only the write raises.
  IniFile ini(Path("plano/config.ini"));
  EXPECT_EQ(ini.ReadString("A", "x", "d"), "d");
  EXPECT_THROW(ini.WriteString("A", "x", "1"), rtl::EInOutError);
  EXPECT_EQ(ReadBytes("plano"), "not a folder");
}

TEST_F(IniFileTest, BufferedChangesWaitForUpdateFile) {
  WriteBytes("[A]\nx=1\n");
  IniFile ini(Path(), IniFile::Commit::OnUpdateFile);
  ini.WriteString("A", "x", "2");
  ini.WriteString("A", "y", "3");
  EXPECT_TRUE(ini.Modified());
  // Reads on the same object see the pending value, while the file keeps the old one until
  // UpdateFile.
  EXPECT_EQ(ini.ReadString("A", "x"), "2");
  EXPECT_EQ(ReadBytes(), "[A]\nx=1\n");
  ini.UpdateFile();
  EXPECT_FALSE(ini.Modified());
  EXPECT_EQ(ReadBytes(), "[A]\nx=2\ny=3\n");
}

TEST_F(IniFileTest, ImmediateFilesSeeEachOthersWrites) {
  // Both objects are opened on the same path before either writes, so what one loaded at the start
  // goes out of date. Reads and writes must take account of what is now in the file.
  IniFile host(Path("registry.ini"));
  IniFile module(Path("registry.ini"));
  EXPECT_FALSE(module.ValueExists("SOFTWARE\\BRIVEL\\KGnLgpav", "HANDLE"));
  host.WriteString("SOFTWARE\\BRIVEL\\KGnLgpav", "HANDLE", "17");
  EXPECT_EQ(module.ReadString("SOFTWARE\\BRIVEL\\KGnLgpav", "HANDLE"), "17");
  module.WriteString("SOFTWARE\\BRIVEL\\KGnLgpav", "ADMON", "5");
  host.WriteString("SOFTWARE\\BRIVEL", "VINCULOS", "S");  // must not drop the module's value
  // Section names with backslashes are flat names: VINCULOS, written under the shorter name, does
  // not show up among the values of the longer one.
  EXPECT_EQ(IniFile(Path("registry.ini")).ReadSectionValues("software\\brivel\\kgnlgpav"),
            QStringList({"HANDLE=17", "ADMON=5"}));
  EXPECT_EQ(IniFile(Path("registry.ini")).ReadString("SOFTWARE\\BRIVEL", "VINCULOS"), "S");
}

TEST_F(IniFileTest, MissingFileReadsAsEmptyAndIsNotCreatedByReading) {
  IniFile ini(Path("falta.ini"));
  // Only a write creates a file; a read of a missing one just returns the fallback.
  EXPECT_EQ(ini.ReadString("A", "x", "d"), "d");
  EXPECT_TRUE(ini.ReadSections().isEmpty());
  EXPECT_FALSE(QFile::exists(Path("falta.ini")));
}

}  // namespace
