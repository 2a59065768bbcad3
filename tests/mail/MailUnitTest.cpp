// Mail pieces that need no server: the CORREO settings and address checks.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/mail/MailAddress.h"
#include "platform/mail/MailError.h"
#include "platform/mail/MailSettings.h"

namespace brivel::mail {
namespace {

// Points BRIVEL_ROOT at an empty temporary folder and restores the earlier value on destruction.
// The destructor body runs before the members go, so the variable is changed back while the folder
// still exists.
class InstallRootGuard {
 public:
  InstallRootGuard() : previous_(qgetenv("BRIVEL_ROOT")) { qputenv("BRIVEL_ROOT", root_.path().toUtf8()); }
  ~InstallRootGuard() { qputenv("BRIVEL_ROOT", previous_); }
  // The fatal assertion returns from this method only; a caller carries on and would then see the
  // defaults.
  void WriteTextos(const QByteArray& content) const {
    // Opening a file for writing does not create its folder, so this must come first.
    QDir(root_.path()).mkpath(QStringLiteral("Version"));
    QFile file(VersionFolder() + QStringLiteral("/textos.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  QString VersionFolder() const { return root_.path() + QStringLiteral("/Version"); }

 private:
  QTemporaryDir root_;
  QByteArray previous_;
};

TEST(MailSettings, ReadsSectionCorreoOfTheInstallRootWithDefaults) {
  struct Case {
    const char* name;
    const char* content;  // nullptr: no file at all
    QString host;
    int port;
    bool useSsl, useExchange, useTls;
    QString caFile;  // relative to the Version folder
    int timeout;
  };
  // In the third row the section and key names differ in case, the blanks around the host go, and
  // SERVIDOR of another section is not picked up. In the last row "abc" gives port 0, "si" is not
  // the flag "S" and counts as false, and a timeout of 0 falls back to 30.
  const Case cases[] = {
      {"no file", nullptr, "", 0, false, false, false, "", 30},
      {"other sections only", "[GRILLA]\nCOLOR=1\n", "", 0, false, false, false, "", 30},
      {"every key, any case",
       "[GRILLA]\nSERVIDOR=otro\n[correo]\nservidor = smtp.empresa.es \nPort=587\nUSEASSL=s\nUSEAEXCHANGE=N\n"
       "usetls=S\nCAFILE=certs/ca.pem\nTIMEOUT=5\n",
       "smtp.empresa.es", 587, true, false, true, "certs/ca.pem", 5},
      {"values that are not numbers or flags",
       "[CORREO]\nSERVIDOR=mx\nPORT=abc\nUSEASSL=si\nUSEAEXCHANGE=S\nTIMEOUT=0\n", "mx", 0, false, true,
       false, "", 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new root for each case, so the file of one case cannot be read by the next.
    InstallRootGuard root;
    if (c.content) root.WriteTextos(c.content);
    const MailSettings settings = MailSettings::FromInstallRoot();
    EXPECT_EQ(settings.host, c.host);
    EXPECT_EQ(settings.port, c.port);
    EXPECT_EQ(settings.useSsl, c.useSsl);
    EXPECT_EQ(settings.useExchange, c.useExchange);
    EXPECT_EQ(settings.useTls, c.useTls);
    // An empty CAFILE must stay empty; joined to the folder it would name the Version folder
    // itself.
    EXPECT_EQ(settings.caFile,
              c.caFile.isEmpty() ? QString() : QDir(root.VersionFolder()).filePath(c.caFile));
    EXPECT_EQ(settings.timeoutSeconds, c.timeout);
  }
}

// SMTP commands end at a line break, so an address containing one would go out as an additional
// command. Angle brackets, quotes, blanks and tabs are refused as well, while letters outside
// ASCII are accepted.
TEST(MailAddress, AcceptsPlainAddressesOnly) {
  const struct {
    const char* address;
    bool valid;
  } cases[] = {
      {"ana@empresa.es", true},
      {"ana.lopez+notas@sub.empresa.com.co", true},
      {"josé@empresa.es", true},
      {"", false},
      {"ana", false},
      {"@empresa.es", false},
      {"ana@", false},
      {"ana@b@c.es", false},
      {"ana lopez@empresa.es", false},
      {"ana@empresa.es\r\nRCPT TO:<otro@x.es>", false},
      {"ana@empresa.es>\r\nDATA", false},
      {"<ana@empresa.es>", false},
      {"\"ana\"@empresa.es", false},
      {"ana@empresa.es\tx", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidAddress(QString::fromUtf8(c.address)), c.valid) << c.address;
  }
}

TEST(MailAddress, SplitsStoredRecipientListsAndNamesAnInvalidOne) {
  // Commas and semicolons both separate. The text splits into six pieces, of which three are blank
  // and dropped, and the rest lose their outer blanks.
  const QList<MailAddress> list =
      ParseAddressList(QStringLiteral(" ana@empresa.es, luis@empresa.es;;eva@otra.es ,, "));
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list[0].address, u"ana@empresa.es");
  EXPECT_EQ(list[1].address, u"luis@empresa.es");
  EXPECT_EQ(list[2].address, u"eva@otra.es");
  EXPECT_TRUE(ParseAddressList(QStringLiteral("  ")).isEmpty());

  // Caught by hand instead of with EXPECT_THROW because the content of the error is checked too.
  try {
    ParseAddressList(QStringLiteral("ana@empresa.es, luis@empresa.es\nBcc: x@y.es"));
    FAIL() << "an address with a line break was accepted";
  } catch (const EMailError& error) {
    EXPECT_EQ(error.GetStage(), EMailError::Stage::Send);
    EXPECT_EQ(error.Kind(), QString::fromLatin1(kAddressErrorKind));
    // A line break is no separator: the whole piece after the comma is refused and quoted, so the
    // user can see which entry is wrong.
    EXPECT_TRUE(error.Detail().contains(u"luis@empresa.es\nBcc: x@y.es")) << error.Detail().toStdString();
  }
}

}  // namespace
}  // namespace brivel::mail
