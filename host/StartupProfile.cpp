/*
 * Builds the host's options in layers, each overriding the one before: profile, flags, then the
 * environment for the password. One table ties each flag and profile key to its field, so a new
 * setting needs a member and a table row, plus its place in the usage text. The module path gets
 * its default last, when no layer gave one.
 */
#include "host/StartupProfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <map>

#include "rtl/Exceptions.h"
#include "rtl/IniFile.h"

namespace brivel::host {

namespace {

const QString kSection = QStringLiteral("Inicio");

// Flag, profile key and the field both fill.
struct Setting {
  // Null when the setting has no flag; the password can then come only from the profile or the
  // environment.
  const char* flag;
  // Null when the profile cannot give the setting.
  const char* key;
  // Each row sets exactly one of the two member pointers; Field relies on it, and a row with
  // neither would dereference a null member pointer.
  QString HostOptions::*text = nullptr;
  QString StartupValues::*value = nullptr;
};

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

QString& Field(HostOptions& options, const Setting& setting) {
  return setting.text ? options.*(setting.text) : options.values.*(setting.value);
}

void ApplyProfile(const QString& file, HostOptions& options) {
  if (!QFileInfo(file).isFile())
    throw rtl::EInOutError(QStringLiteral("No se encontró el perfil de inicio %1").arg(file));
  rtl::IniFile ini(file);
  const QFileDevice::Permissions shared = QFileDevice::ReadGroup | QFileDevice::ReadOther;
  // Read permission for the group or for others is enough for the warning; the profile is still
  // used.
  if (ini.ValueExists(kSection, QStringLiteral("Clave")) && (QFileInfo(file).permissions() & shared))
    QTextStream(stderr) << QStringLiteral(
                               "Aviso: el perfil %1 guarda la clave y otros usuarios pueden leerlo "
                               "(chmod 600, o use BRIVEL_PASSWORD)")
                               .arg(file)
                        << Qt::endl;
  for (const Setting& setting : kSettings) {
    if (!setting.key) continue;
    const QString key = QString::fromLatin1(setting.key);
    // An absent key leaves the field as it was, while a key that is present but blank empties it.
    if (ini.ValueExists(kSection, key)) Field(options, setting) = ini.ReadString(kSection, key);
  }
  // A relative module path in a profile is relative to the profile.
  if (!options.modulePath.isEmpty() && QFileInfo(options.modulePath).isRelative())
    options.modulePath = QFileInfo(file).absoluteDir().filePath(options.modulePath);
}

// Relative to the program's folder, not the working directory: a program in /opt/brivel/bin looks
// in /opt/brivel/lib.
QString DefaultModulePath() {
  return QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/libKGnLgpav.so");
}

}  // namespace

QString HostUsage() {
  return QStringLiteral(
      "Uso: brivel [--profile ARCHIVO] [--module RUTA] [--protocol P] [--session S] [--server EQUIPO]\n"
      "            [--user U] [--user-type T] [--criteria C] [--client-version V] [--client-date FECHA]\n"
      "            [--screenshot ARCHIVO.png]\n"
      "La clave se toma del perfil (Clave) o de la variable BRIVEL_PASSWORD.\n");
}

// Collects the flags first and applies them after the profile, so their order on the command line
// does not matter. Version "1.0.0" and date "2026-12-22" then join as "1.0.0;2026-12-22".
HostOptions ParseHostOptions(const QStringList& arguments) {
  HostOptions options;
  // Keyed by the address of the table row; a repeated flag keeps its last value.
  std::map<const Setting*, QString> flags;
  QString profile;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments.at(i);
    const Setting* match = nullptr;
    for (const Setting& setting : kSettings)
      if (setting.flag && argument == QLatin1String(setting.flag)) match = &setting;
    if (!match && argument != QLatin1String("--profile"))
      throw rtl::Exception(QStringLiteral("Opción desconocida: %1\n%2").arg(argument, HostUsage()));
    if (i + 1 >= arguments.size()) throw rtl::Exception(QStringLiteral("Falta el valor de %1").arg(argument));
    // The next argument is taken as the value whatever it looks like: "--user --server" makes
    // "--server" the user.
    const QString& value = arguments.at(++i);
    if (match) {
      flags[match] = value;
    } else {
      profile = value;
    }
  }
  if (!profile.isEmpty()) ApplyProfile(profile, options);
  // Runs after the profile's module path was resolved, so a relative --module path stays relative
  // to the working directory.
  for (const auto& [setting, value] : flags) Field(options, *setting) = value;
  // The ninth value may come as version and date apart; a version that already holds ";" wins.
  if (!options.clientDate.isEmpty() && !options.values.versionAndDate.contains(u';'))
    options.values.versionAndDate += u';' + options.clientDate;
  // A variable that is set but empty also replaces the profile's password.
  if (qEnvironmentVariableIsSet("BRIVEL_PASSWORD"))
    options.values.password = qEnvironmentVariable("BRIVEL_PASSWORD");
  if (options.modulePath.isEmpty()) options.modulePath = DefaultModulePath();
  return options;
}

}  // namespace brivel::host
