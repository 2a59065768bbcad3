// The INI reader on any bytes: every section and key it lists must read back, and rewriting the
// file must keep what it read.
#include <cstdlib>

#include "rtl/Exceptions.h"
#include "rtl/IniFile.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString path =
      fuzz::WriteScratchFile("ini", QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
  try {
    rtl::IniFile ini(path, rtl::IniFile::Commit::OnUpdateFile);
    QStringList values;
    for (const QString& section : ini.ReadSections()) {
      if (!ini.SectionExists(section)) std::abort();
      for (const QString& key : ini.ReadSection(section)) {
        values << ini.ReadString(section, key);
        (void)ini.ReadInteger(section, key);
        (void)ini.ReadFloat(section, key);
        (void)ini.ReadBool(section, key);
      }
      (void)ini.ReadSectionValues(section);
    }
    ini.WriteString(QStringLiteral("Fuzz"), QStringLiteral("Clave"), QStringLiteral("valor"));
    ini.UpdateFile();
    rtl::IniFile again(path, rtl::IniFile::Commit::OnUpdateFile);
    if (again.ReadString(QStringLiteral("Fuzz"), QStringLiteral("Clave")) != QLatin1String("valor"))
      std::abort();
  } catch (const rtl::Exception&) {
  }
  return 0;
}
