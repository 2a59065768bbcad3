/*
 * Checks how a stored document name is turned into a bare file name and then into a path inside a
 * given folder. Tables of names run through SafeTempFileName, which keeps what follows the last
 * separator or, when that is unusable, makes up a name. TempDocumentPath is then checked to apply
 * the same reduction before joining.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "framework/TempDocumentName.h"

// Both slash kinds separate folders, even mixed: "a/b\c.txt" gives "c.txt". Outer blanks go, while
// inner blanks and a leading dot stay.
TEST(TempDocumentName, KeepsOnlyTheBaseName) {
  struct Case {
    const char* stored;
    const char* expected;
  } cases[] = {
      {"informe.pdf", "informe.pdf"},
      {"  acta 2024.docx ", "acta 2024.docx"},
      {"../../etc/passwd", "passwd"},
      {"/tmp/../home/user/.bashrc", ".bashrc"},
      {"C:\\Docs\\..\\contrato.pdf", "contrato.pdf"},
      {"a/b\\c.txt", "c.txt"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(brivel::SafeTempFileName(QString::fromUtf8(c.stored)), QString::fromUtf8(c.expected))
        << c.stored;
}

// "x.pdf/" has nothing after its last slash, so the name is generated, yet the extension survives:
// Documento_, twelve hex digits, then ".pdf".
TEST(TempDocumentName, UnusableNamesGetAGeneratedOneWithTheExtension) {
  struct Case {
    const char* stored;
    const char* extension;  // empty: none expected
  } cases[] = {
      {"", ""}, {"   ", ""}, {"..", ""}, {"../", ""}, {"docs/", ""}, {"x.pdf/", "pdf"}, {"a/..", ""},
  };
  const QRegularExpression generated(QStringLiteral("^Documento_[0-9a-f]{12}(\\.[A-Za-z0-9]+)?$"));
  for (const Case& c : cases) {
    const QString name = brivel::SafeTempFileName(QString::fromUtf8(c.stored));
    EXPECT_TRUE(generated.match(name).hasMatch()) << c.stored << " -> " << name.toStdString();
    const QString extension = QString::fromUtf8(c.extension);
    if (extension.isEmpty())
      EXPECT_FALSE(name.contains(u'.')) << c.stored;
    else
      EXPECT_TRUE(name.endsWith(u'.' + extension)) << c.stored;
  }
  // Two unnamed documents must not end up sharing one file.
  EXPECT_NE(brivel::SafeTempFileName(QString()), brivel::SafeTempFileName(QString()));
}

TEST(TempDocumentName, PathStaysInTheTemporaryFolder) {
  EXPECT_EQ(brivel::TempDocumentPath(QStringLiteral("/tmp/x"), QStringLiteral("../../y.pdf")),
            QStringLiteral("/tmp/x/y.pdf"));
  EXPECT_EQ(brivel::TempDocumentPath(QStringLiteral("/tmp/x/"), QStringLiteral("z.pdf")),
            QStringLiteral("/tmp/x/z.pdf"));
}
