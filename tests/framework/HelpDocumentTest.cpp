/*
 * Checks how a help document name becomes something opened on the desktop, or a page saying it
 * could not be found. Names must stay inside the help folder, which comes from the ServidorWeb
 * setting, or from the install root when that is not set. The tests read the outcome from the
 * returned path, the desktop's recorded openings and messages, and the text of the page.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "TestEnvironment.h"
#include "framework/HelpDocument.h"
#include "platform/InstallRoot.h"
#include "rtl/Exceptions.h"
#include "rtl/IniFile.h"

using brivel::IsHelpFileNameUsable;

// Two dots count only as a whole path segment: a..b.pdf passes, while a/../../b.pdf enters one
// folder and leaves two. Backslashes are held to the same rule, and absolute paths, shares, drives
// and URLs are refused.
TEST(HelpDocument, OnlyNamesInsideTheHelpFolderAreUsable) {
  struct Case {
    const char* name;
    bool usable;
  } cases[] = {
      {"KGnLgpav.pdf", true},
      {"generales/KGnLgpav.htm", true},
      {"a..b.pdf", true},
      {"", false},
      {"   ", false},
      {"../secreto.pdf", false},
      {"a/../../b.pdf", false},
      {"..\\..\\b.pdf", false},
      {"/etc/passwd", false},
      {"\\\\srv\\x.pdf", false},
      {"C:\\Windows\\x.exe", false},
      {"https://example.org/x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsHelpFileNameUsable(QString::fromUtf8(c.name)), c.usable) << c.name;
}

class HelpDocumentTest : public IsolatedEnvironment {
 protected:
  void SetServer(const QString& value) {
    rtl::IniFile(brivel::HelpIni())
        .WriteString(QStringLiteral("AYUDAS"), QStringLiteral("ServidorWeb"), value);
  }
  static void Touch(const QString& file) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  QString PageText() {
    QFile page(brivel::MissingHelpPagePath());
    // An unreadable page gives an empty text, so comparisons with expected content fail if it was
    // not written.
    return page.open(QIODevice::ReadOnly) ? QString::fromUtf8(page.readAll()) : QString();
  }
};

TEST_F(HelpDocumentTest, OpensTheDocumentOfTheConfiguredFolder) {
  // No settings: the local help folder under the install root.
  Touch(Root() + QStringLiteral("/Ayuda/KGnLgpav.pdf"));
  EXPECT_EQ(brivel::OpenHelpDocument(QStringLiteral("KGnLgpav.pdf")),
            Root() + QStringLiteral("/Ayuda/KGnLgpav.pdf"));
  SetServer(QStringLiteral("\\\\servidor\\brivel"));
  EXPECT_EQ(brivel::HelpFolderSetting(), QStringLiteral("\\\\servidor\\brivel\\Ayudas"));
  // The share becomes an smb URL with forward slashes. No such file is created here, yet it counts
  // as opened; a local path that is absent is refused, as the next test shows.
  EXPECT_EQ(brivel::OpenHelpDocument(QStringLiteral("KGnLgpav.pdf")),
            QStringLiteral("smb://servidor/brivel/Ayudas/KGnLgpav.pdf"));
  const QString local = root_.path() + QStringLiteral("/srv/brivel");
  Touch(local + QStringLiteral("/Ayudas/KGnLgpav.pdf"));
  SetServer(local);
  EXPECT_EQ(brivel::OpenHelpDocument(QStringLiteral("KGnLgpav.pdf")),
            local + QStringLiteral("/Ayudas/KGnLgpav.pdf"));
  EXPECT_EQ(desktop_->OpenedDocuments().size(), 3);
  EXPECT_FALSE(QFile::exists(brivel::MissingHelpPagePath()));
  EXPECT_TRUE(desktop_->MessageTexts().isEmpty());
}

TEST_F(HelpDocumentTest, ALocalDocumentThatIsNotThereWritesThePageAndSaysSo) {
  const QString missing = Root() + QStringLiteral("/Ayuda/generales/KGnLgpav.pdf");
  EXPECT_EQ(brivel::OpenHelpDocument(QStringLiteral("generales/KGnLgpav.pdf")), std::nullopt);
  EXPECT_TRUE(desktop_->OpenedDocuments().isEmpty());
  EXPECT_TRUE(PageText().contains(QStringLiteral("<font face=\"Arial\" size=\"2\">") + missing));
  EXPECT_EQ(
      desktop_->MessageTexts(),
      QStringList{QStringLiteral("No fue posible localizar el archivo de ayuda seleccionado: ") + missing});

  // A document the desktop has no program for is named in a message.
  Touch(missing);
  desktop_->SetOpenSucceeds(false);
  EXPECT_EQ(brivel::OpenHelpDocument(QStringLiteral("generales/KGnLgpav.pdf")), missing);
  // Index 1, because the first message, about the absent file, is still recorded.
  EXPECT_EQ(desktop_->MessageTexts().value(1),
            QStringLiteral("No hay un programa para abrir el archivo de ayuda ") + missing);
}

TEST_F(HelpDocumentTest, MissingOrRefusedNameWritesTheMissingHelpPage) {
  const QString expected = QStringLiteral(
      "<html>\n\t<head>\n\t\t<title>Corvatek </title>\n\t</head>\n\t<body BGCOLOR=\"#cbdbea\">\n"
      "\t  <H1><font face=\"Arial\" size=\"3\"><b>No fue posible localizar el archivo de ayuda "
      "seleccionado</b>"
      "</font></H1>\n\t  <p><font face=\"Arial\" size=\"2\"></font>\n\t</body>\n</html>\n");
  for (const char* name : {"", "../../../home/user/.ssh/id_rsa", "/etc/passwd"}) {
    // Without the removal, the page written for one name would satisfy the check for the next.
    QFile::remove(brivel::MissingHelpPagePath());
    EXPECT_EQ(brivel::OpenHelpDocument(QString::fromUtf8(name)), std::nullopt) << name;
    // The detail paragraph is expected empty: the refused name is not repeated in the page.
    EXPECT_EQ(PageText(), expected) << name;
  }
  EXPECT_TRUE(desktop_->OpenedDocuments().isEmpty());
}

TEST_F(HelpDocumentTest, PageDetailIsEscapedAndAnUnwritablePageRaises) {
  brivel::WriteMissingHelpPage(QStringLiteral("<script>&"));
  // The ampersand that escaping adds for a bracket must not be escaped again.
  EXPECT_TRUE(PageText().contains(QStringLiteral("&lt;script&gt;&amp;")));
  // A folder in the page's place makes it unwritable.
  QFile::remove(brivel::MissingHelpPagePath());
  // The page from the first half has to be gone by now, since a folder cannot be made where a file
  // stands.
  ASSERT_TRUE(QDir().mkpath(brivel::MissingHelpPagePath()));
  EXPECT_THROW(brivel::WriteMissingHelpPage(), rtl::EInOutError);
}
