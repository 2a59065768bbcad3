#pragma once
// Room for a large byte array that is about to be written from start to end once, such as a
// decoded document.

#include <QByteArray>

namespace brivel::docservice {

// Reserves capacity bytes in bytes and, for a large capacity, asks the kernel to back it with huge
// pages, so that filling it takes a few hundred page faults instead of tens of thousands.
void ReserveBulk(QByteArray& bytes, qsizetype capacity);

}  // namespace brivel::docservice
