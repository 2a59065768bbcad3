#pragma once
// Loading a library by its Windows file name: "Derlin.dll" is looked for as "libDerlin.so" in the
// folder of the library that asks for it (the module), then in the folder of the platform library,
// then through the dynamic loader's own search path. A name holding a "/" is opened as that path. Entry
// points are extern "C" functions.

#include <QString>
#include <QStringList>

using HMODULE = struct HMODULE__*;
using FARPROC = void*;

// Loads the library; nullptr when it cannot be found or loaded (brivel::LastLibraryError says why).
HMODULE LoadLibrary(const QString& fileName);
// Returns the entry point `name`, or nullptr when the library has none.
FARPROC GetProcAddress(HMODULE module, const char* name);
// Releases one load; false for a null handle.
bool FreeLibrary(HMODULE module);

namespace brivel {

// The Linux file name for a Windows one: "X.dll" -> "libX.so"; other names are kept.
QString LinuxLibraryName(const QString& windowsName);
// The places LoadLibrary tries, in order, for a request made from code at `caller` (any address
// inside the asking library; nullptr: none).
QStringList LibraryCandidates(const QString& fileName, const void* caller = nullptr);
// The loader's message for the last failed LoadLibrary of this thread.
QString LastLibraryError();
// The folder of the library (or program) that contains `address`, without a trailing "/".
QString ModuleFolder(const void* address);
// The full path of the library (or program) that contains `address`.
QString ModulePath(const void* address);

}  // namespace brivel
