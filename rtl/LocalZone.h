#pragma once
// The local time zone read once per process. Without TZ the C library checks /etc/localtime
// again on every local-time conversion (a file-system call for each mktime or localtime_r, which
// Qt makes for every local QDateTime built); with TZ set and unchanged it keeps what it read.
// Loading this library therefore pins TZ to ":/etc/localtime" when TZ is unset, before any
// thread starts; a zone change on the machine is then seen by processes started after it.

namespace rtl {

// Sets TZ to ":/etc/localtime" when it is unset (the same zone the C library and Qt would read).
// Returns whether it set it. Runs by itself when the library loads; safe to call again.
bool ReadLocalZoneOnce();

}  // namespace rtl
