/*
 * Builds the host's options from the command line, an optional profile and the environment. One
 * table, kSettings, ties each flag and profile key to the field it fills, and parsing, profile
 * reading and error messages all work from it. Flags are collected first but applied after the
 * profile, so they win; the merged values are then checked, and last the version is joined, the
 * password overridden and the module located.
 */
#include "host/StartupProfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>
#include <map>

#include "host/ModuleLocation.h"
#include "host/StartupChecks.h"
#include "rtl/Exceptions.h"
#include "rtl/IniFile.h"

namespace brivel::host {

namespace {

const QString kSection = QStringLiteral("Inicio");

// Flag, profile key and the field both fill.
struct Setting {
  const char* flag;
  const char* key;
  // Exactly one of the two member pointers is set in each row; Field falls back to `value` when
  // `text` is null, so a row with neither would break it.
  QString HostOptions::*text = nullptr;
  QString StartupValues::*value = nullptr;
};

// A null flag means the command line does not offer the setting, as with the password; a null key
// means a profile cannot give it, as with the screenshot. A new row is picked up by the parser,
// the profile reader and the unknown-key warning, but the text in HostUsage has to be extended by
// hand.
const Setting kSettings[] = {
    {"--protocol", "Protocolo", nullptr, &StartupValues::protocol},
    {"--session", "Sesion", nullptr, &StartupValues::session},
    {"--server", "Servidor", nullptr, &StartupValues::server},
    {"--user", "Usuario", nullptr, &StartupValues::user},
    {nullptr, "Clave", nullptr, &StartupValues::password},
    {"--user-type", "TipoUsuario", nullptr, &StartupValues::userType},
    {"--criteria", "Criterio", nullptr, &StartupValues::criteria},
    {"--client-version", "Version", nullptr, &StartupValues::versionAndDate},
    {"--client-date", "Fecha", &HostOptions::clientDate, nullptr},
    {"--module", "Modulo", &HostOptions::modulePath, nullptr},
    {"--screenshot", nullptr, &HostOptions::screenshotFile, nullptr},
};

// Returns a reference, so the profile and the flags write to the same field through it.
QString& Field(HostOptions& options, const Setting& setting) {
  return setting.text ? options.*(setting.text) : options.values.*(setting.value);
}

// Where a value came from, as messages name it.
QString Origin(const Setting& setting, bool fromFlag, const QString& profile) {
  if (fromFlag) return QStringLiteral("La opción %1").arg(QLatin1String(setting.flag));
  return QStringLiteral("El perfil %1, sección [%2], clave %3")
      .arg(profile, kSection, QLatin1String(setting.key));
}

// A key the host does not know is a typo more often than not: it is named, and skipped.
void WarnOfUnknownKeys(const rtl::IniFile& ini, const QString& file) {
  for (const QString& key : ini.ReadSection(kSection)) {
    bool known = false;
    for (const Setting& setting : kSettings)
      known = known || (setting.key && key.compare(QLatin1String(setting.key), Qt::CaseInsensitive) == 0);
    if (!known)
      QTextStream(stderr) << QStringLiteral(
                                 "Aviso: el perfil %1, sección [%2]: la clave %3 no se conoce y se ignora")
                                 .arg(file, kSection, key)
                          << Qt::endl;
  }
}

void ApplyProfile(const QString& file, HostOptions& options) {
  if (!QFileInfo(file).isFile())
    throw rtl::EInOutError(QStringLiteral("No se encontró el perfil de inicio %1").arg(file));
  rtl::IniFile ini(file);
  if (!ini.SectionExists(kSection))
    throw rtl::Exception(QStringLiteral("El perfil %1 no tiene la sección [%2]").arg(file, kSection));
  WarnOfUnknownKeys(ini, file);
  const QFileDevice::Permissions shared = QFileDevice::ReadGroup | QFileDevice::ReadOther;
  // Only warns, and goes by the presence of the key: the profile is still read afterwards.
  if (ini.ValueExists(kSection, QStringLiteral("Clave")) && (QFileInfo(file).permissions() & shared))
    QTextStream(stderr) << QStringLiteral(
                               "Aviso: el perfil %1 guarda la clave y otros usuarios pueden leerlo "
                               "(chmod 600, o use BRIVEL_PASSWORD)")
                               .arg(file)
                        << Qt::endl;
  for (const Setting& setting : kSettings) {
    if (!setting.key) continue;
    const QString key = QString::fromLatin1(setting.key);
    // A key missing from the profile leaves the field as it was, so the defaults of HostOptions
    // survive.
    if (ini.ValueExists(kSection, key)) Field(options, setting) = ini.ReadString(kSection, key);
  }
  // A relative module path in a profile is relative to the profile; a bare name is looked up.
  if (IsModulePath(options.modulePath) && QFileInfo(options.modulePath).isRelative())
    options.modulePath = QFileInfo(file).absoluteDir().filePath(options.modulePath);
}

// Finds the row by comparing member pointers. The member asked for must have a row in kSettings,
// because running off the end is undefined behaviour.
const Setting& SettingOf(QString StartupValues::*value) {
  for (const Setting& setting : kSettings)
    if (setting.value == value) return setting;
  Q_UNREACHABLE();
}

// The values the module would fail on, or drop, named where they came from. A profile must give
// the user type: without it the module cannot even read the company.
void CheckValues(const HostOptions& options, const std::map<const Setting*, QString>& flags,
                 const QString& profile) {
  const auto origin = [&](QString StartupValues::*value) {
    const Setting& setting = SettingOf(value);
    // The map is keyed by row address, which works because SettingOf returns a reference into
    // kSettings itself. A value given both ways is blamed on the flag, the one that took effect.
    return Origin(setting, flags.count(&setting) > 0, profile);
  };
  CheckServer(options.values.server, origin(&StartupValues::server));
  if (!options.values.userType.isEmpty())
    CheckUserType(options.values.userType, origin(&StartupValues::userType));
  else if (!profile.isEmpty())
    throw rtl::Exception(
        QStringLiteral(
            "El perfil %1, sección [%2], clave TipoUsuario: falta el tipo de usuario (o use --user-type)")
            .arg(profile, kSection));
}

}  // namespace

// Gives the path whether or not the file exists. ParseHostOptions tests for it, so a missing
// default is passed over, while a missing file named with --profile makes ApplyProfile throw.
QString DefaultProfile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Brivel/perfil.ini");
}

QString HostUsage() {
  return QStringLiteral(
      "Uso: brivel [--profile ARCHIVO] [--module RUTA|NOMBRE] [--protocol P] [--session S]\n"
      "            [--server EQUIPO] [--user U] [--user-type T] [--criteria C] [--client-version V] "
      "[--client-date FECHA]\n"
      "            [--screenshot ARCHIVO.png]\n"
      "La clave se toma del perfil (Clave) o de la variable BRIVEL_PASSWORD.\n"
      "Sin --profile se usa $XDG_CONFIG_HOME/Brivel/perfil.ini cuando existe.\n");
}

HostOptions ParseHostOptions(const QStringList& arguments) {
  HostOptions options;
  std::map<const Setting*, QString> flags;
  QString profile;
  // Starts at 1 to skip the program's own name; from there the arguments are read as flag and
  // value pairs.
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments.at(i);
    const Setting* match = nullptr;
    for (const Setting& setting : kSettings)
      if (setting.flag && argument == QLatin1String(setting.flag)) match = &setting;
    if (!match && argument != QLatin1String("--profile"))
      throw rtl::Exception(QStringLiteral("Opción desconocida: %1\n%2").arg(argument, HostUsage()));
    if (i + 1 >= arguments.size()) throw rtl::Exception(QStringLiteral("Falta el valor de %1").arg(argument));
    // The next argument is taken as the value whatever it looks like: "--user --server" sets the
    // user to "--server". A repeated flag keeps its last value.
    const QString& value = arguments.at(++i);
    if (match) {
      flags[match] = value;
    } else {
      profile = value;
    }
  }
  // Started from the desktop menu: the user's own profile, when there is one.
  if (profile.isEmpty() && QFileInfo::exists(DefaultProfile())) profile = DefaultProfile();
  if (!profile.isEmpty()) ApplyProfile(profile, options);
  // Runs after ApplyProfile, so flags win wherever --profile stood among the arguments. It also
  // means a relative --module path is not rebased on the profile's folder, as one from the profile
  // is.
  for (const auto& [setting, value] : flags) Field(options, *setting) = value;
  CheckValues(options, flags, profile);
  // The ninth value may come as version and date apart; a version that already holds ";" wins.
  if (!options.clientDate.isEmpty() && !options.values.versionAndDate.contains(u';'))
    options.values.versionAndDate += u';' + options.clientDate;
  // Tests whether the variable is set, not whether it has text: an empty BRIVEL_PASSWORD replaces
  // the profile's password with a blank one.
  if (qEnvironmentVariableIsSet("BRIVEL_PASSWORD"))
    options.values.password = qEnvironmentVariable("BRIVEL_PASSWORD");
  if (options.modulePath.isEmpty()) options.modulePath = QStringLiteral("KGnLgpav");
  // Needs the application object to exist already, since the program's folder comes from it. A
  // bare name becomes a full path here, so ModuleHost receives a file to load.
  options.modulePath = LocateModule(options.modulePath, QCoreApplication::applicationDirPath());
  return options;
}

}  // namespace brivel::host
