#pragma once
// The host's start-up values: the eight texts it passes to the module after its window, where the
// module file is, and whether to take a screenshot. They come from a profile INI (--profile FILE)
//
//   [Inicio]
//   Protocolo=TCP            ; "DCOM" for the plain server, anything else for the networked one
//   Sesion=1                 ; passed through to the login
//   Servidor=127.0.0.1:50051 ; application-server computer (blank: this machine)
//   Usuario=DEMO
//   Clave=...                ; or the environment variable BRIVEL_PASSWORD, which wins
//   TipoUsuario=10CSSSSSSSSS0000000000000000000001
//   Criterio=
//   Version=1.0.0            ; client version ("1.0.0;2026-12-22" carries the date too)
//   Fecha=2026-12-22         ; client build date
//   Modulo=/path/to/libKGnLgpav.so
//
// and from flags, which override the profile: --protocol --session --server --user --user-type
// --criteria --client-version --client-date --module --screenshot. The password is never taken from a flag.

#include <QString>
#include <QStringList>

namespace brivel::host {

struct StartupValues {
  QString protocol;
  QString session;
  QString server;
  QString user;
  QString password;
  QString userType;
  QString criteria;
  QString versionAndDate;
};

struct HostOptions {
  StartupValues values;
  QString modulePath;
  QString screenshotFile;  // empty: run interactively
  QString clientDate;      // joined to the version when that has no date of its own
};

// Parses the program's arguments (arguments[0] is the program). Throws rtl::Exception with a
// Spanish message for an unknown flag, a flag without its value, a profile that cannot be read or
// has no [Inicio] section or no TipoUsuario, and a Servidor or TipoUsuario the module could not use
// (the message names the profile's file, section and key, or the flag). Keys of [Inicio] the host
// does not know are named on standard error and skipped.
HostOptions ParseHostOptions(const QStringList& arguments);

// The profile used when none is given: $XDG_CONFIG_HOME/Brivel/perfil.ini (the desktop menu's
// entry starts the host without options of its own).
QString DefaultProfile();

// The usage text printed for --help.
QString HostUsage();

}  // namespace brivel::host
