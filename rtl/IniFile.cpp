#include "rtl/IniFile.h"

#include "rtl/Exceptions.h"

namespace rtl {

struct IniFile::Impl {
  QString fileName;
  Commit commit;
};

IniFile::IniFile(QString fileName, Commit commit)
    : d_(std::make_unique<Impl>(Impl{std::move(fileName), commit})) {}
IniFile::~IniFile() = default;
const QString& IniFile::FileName() const {
  return d_->fileName;
}
QString IniFile::ReadString(const QString&, const QString&, const QString& fallback) const {
  return fallback;
}
int IniFile::ReadInteger(const QString&, const QString&, int fallback) const {
  return fallback;
}
bool IniFile::ReadBool(const QString&, const QString&, bool fallback) const {
  return fallback;
}
double IniFile::ReadFloat(const QString&, const QString&, double fallback) const {
  return fallback;
}
void IniFile::WriteString(const QString&, const QString&, const QString&) {}
void IniFile::WriteInteger(const QString&, const QString&, int) {}
void IniFile::WriteBool(const QString&, const QString&, bool) {}
void IniFile::WriteFloat(const QString&, const QString&, double) {}
QStringList IniFile::ReadSection(const QString&) const {
  return {};
}
QStringList IniFile::ReadSectionValues(const QString&) const {
  return {};
}
QStringList IniFile::ReadSections() const {
  return {};
}
bool IniFile::SectionExists(const QString&) const {
  return false;
}
bool IniFile::ValueExists(const QString&, const QString&) const {
  return false;
}
void IniFile::EraseSection(const QString&) {}
void IniFile::DeleteKey(const QString&, const QString&) {}
void IniFile::UpdateFile() {}
bool IniFile::Modified() const {
  return false;
}

}  // namespace rtl
