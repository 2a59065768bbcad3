// The data-packet reader on any bytes; a packet it accepts is written back and read again.
#include "platform/db/DataPacketXml.h"
#include "rtl/Exceptions.h"
#include "tests/fuzz/FuzzInput.h"

using namespace brivel::db;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString path =
      fuzz::WriteScratchFile("packet.xml", QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
  try {
    DataPacket packet = ReadDataPacket(path);
    ChangeLog log;
    for (const Change& c : packet.changes) log.Restore(c);
    const QString copy = path + QStringLiteral(".copia");
    WriteDataPacket(copy, packet.fields, packet.rows, log);
    (void)ReadDataPacket(copy);
  } catch (const rtl::Exception&) {
  }
  return 0;
}
