#pragma once
// Checks of the start-up values the host can tell are broken before the module sees them: a
// server whose port is not a port, a user type without its company code or type letter. Each
// failure is an rtl::Exception whose Spanish message begins with `where` (the profile's file,
// section and key, or the flag the value came from).

#include <QString>

namespace brivel::host {

// host[:port] with a port from 1 to 65535; blank means this machine. Forms with more than one
// ':' (an IPv6 address) are left to the connection.
void CheckServer(const QString& server, const QString& where);

// Company code (a whole number), type letter C, D or A, permission letters, administrator number
// (a whole number or blank), as the module reads them.
void CheckUserType(const QString& userType, const QString& where);

}  // namespace brivel::host
