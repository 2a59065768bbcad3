/*
 * Offers the Windows library calls on top of dlopen. LoadLibrary turns the name into a list of
 * candidates, tries them in order and returns the first that loads. The reasons for failure are
 * gathered in a text kept per thread, which a successful load clears.
 */
#include "platform/LibraryLoader.h"

#include <dlfcn.h>

#include <QFileInfo>
#include <QStringList>

namespace {
thread_local QString lastError;
}

namespace brivel {

QString LinuxLibraryName(const QString& windowsName) {
  QString base = windowsName;
  base.replace(u'\\', u'/');
  base = base.section(u'/', -1);
  // "bin\Vintaro.dll" becomes "libVintaro.so"; a name without ".dll" loses only its folder.
  if (!base.endsWith(QStringLiteral(".dll"), Qt::CaseInsensitive)) return base;
  return QStringLiteral("lib") + base.left(base.size() - 4) + QStringLiteral(".so");
}

QStringList LibraryCandidates(const QString& fileName, const void* caller) {
  // Only "/" marks a path to be used as it stands; a name with backslashes is still mapped and
  // loses its folder.
  if (fileName.contains(u'/')) return {fileName};
  const QString name = LinuxLibraryName(fileName);
  QStringList candidates;
  // The caller's folder goes first, then the folder of the library holding this code, found
  // through one of its own functions. When both are the same it is listed once.
  for (const void* address : {caller, reinterpret_cast<const void*>(&LinuxLibraryName)}) {
    const QString folder = address ? ModuleFolder(address) : QString();
    if (!folder.isEmpty() && !candidates.contains(folder + u'/' + name)) candidates << folder + u'/' + name;
  }
  candidates << name;
  return candidates;
}

QString LastLibraryError() {
  return lastError;
}

QString ModulePath(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname) return QString();
  return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteFilePath();
}

QString ModuleFolder(const void* address) {
  return QFileInfo(ModulePath(address)).absolutePath();
}

}  // namespace brivel

HMODULE LoadLibrary(const QString& fileName) {
  QStringList errors;
  // Must be read in this function itself: in a helper it could point into this library instead of
  // the caller's.
  const void* caller = __builtin_return_address(0);
  for (const QString& candidate : brivel::LibraryCandidates(fileName, caller)) {
    // Absent files are skipped so that the error text lists real load failures. The bare name has
    // no "/" and is left to the system's search.
    if (candidate.contains(u'/') && !QFileInfo::exists(candidate)) continue;
    // RTLD_NOW makes unresolved functions fail here rather than at their first call; RTLD_LOCAL
    // keeps the library's symbols from libraries loaded later.
    if (void* handle = dlopen(candidate.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL)) {
      lastError.clear();
      return static_cast<HMODULE>(handle);
    }
    // Fetched at once, because the next dlopen would replace the message.
    errors << QString::fromLocal8Bit(dlerror());
  }
  lastError =
      errors.isEmpty() ? QStringLiteral("No se encontró la librería %1").arg(fileName) : errors.join(u'\n');
  return nullptr;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  if (!module || !name) return nullptr;
  return dlsym(module, name);
}

bool FreeLibrary(HMODULE module) {
  // dlclose reports success as 0; a null module gives false without reaching it.
  return module && dlclose(module) == 0;
}
