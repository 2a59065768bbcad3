/*
 * Fills a MailSettings from one ini section, with texts trimmed and a default for each missing
 * key. Values are not checked for sense here, except the timeout; host, port and CA file are
 * checked when a mail is sent.
 */
#include "platform/mail/MailSettings.h"

#include <QDir>
#include <QFileInfo>

#include "platform/InstallRoot.h"
#include "rtl/Exceptions.h"
#include "rtl/IniFile.h"

namespace brivel::mail {

namespace {

const QString kSection = QStringLiteral("CORREO");

bool ReadFlag(const rtl::IniFile& ini, const QString& key) {
  // "s" and " S " switch a flag on; any other text, "SI" or "1" included, leaves it off.
  return ini.ReadString(kSection, key, QStringLiteral("N")).trimmed().toUpper() == u"S";
}

}  // namespace

MailSettings MailSettings::Read(const QString& iniPath) {
  MailSettings settings;
  try {
    const rtl::IniFile ini(iniPath, rtl::IniFile::Commit::OnUpdateFile);
    settings.host = ini.ReadString(kSection, QStringLiteral("SERVIDOR")).trimmed();
    settings.port = ini.ReadInteger(kSection, QStringLiteral("PORT"), 0);
    settings.useSsl = ReadFlag(ini, QStringLiteral("USEASSL"));
    settings.useExchange = ReadFlag(ini, QStringLiteral("USEAEXCHANGE"));
    settings.useTls = ReadFlag(ini, QStringLiteral("USETLS"));
    const QString caFile = ini.ReadString(kSection, QStringLiteral("CAFILE")).trimmed();
    // Relative to the ini file's folder, not the working directory; an absolute path comes through
    // unchanged.
    if (!caFile.isEmpty()) settings.caFile = QFileInfo(iniPath).dir().absoluteFilePath(caFile);
    const int timeout = ini.ReadInteger(kSection, QStringLiteral("TIMEOUT"), settings.timeoutSeconds);
    // Zero or a negative number keeps the default of 30.
    if (timeout > 0) settings.timeoutSeconds = timeout;
  } catch (const rtl::Exception&) {
    // A fresh object, so that values read before the failure are not mixed with defaults.
    return MailSettings{};
  }
  return settings;
}

MailSettings MailSettings::FromInstallRoot() {
  return Read(TextosIni());
}

}  // namespace brivel::mail
