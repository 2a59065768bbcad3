/*
 * Takes an exception that reached the top of a command and decides whether to swallow it, throw it
 * on or show it. ShowApplicationError drives the rest: it derives message, kind letter and class
 * name from the exception's dynamic type and hands them to an external library, falling back to a
 * message box. The loaded library is shared by later calls.
 */
#include "framework/ErrorRouting.h"

#include <cxxabi.h>

#include <cstdlib>
#include <new>
#include <typeinfo>

#include "platform/BusyCursor.h"
#include "platform/DesktopServices.h"
#include "platform/LibraryLoader.h"
#include "rtl/Exceptions.h"

namespace brivel {
namespace {

using ShowErrorFn = void (*)(HWND, const char16_t*, char16_t, const char16_t*, const char16_t*, int);

struct ErrorLibrary {
  HMODULE module = nullptr;
  ShowErrorFn entry = nullptr;
};

// The error library, loaded on first use and kept; a failed load is tried again next time.
const ErrorLibrary& LoadErrorLibrary() {
  // Once the module is loaded the entry point is not looked up again; a set module with a null
  // entry means the library lacks the function.
  static ErrorLibrary library;
  if (!library.module) {
    library.module = LoadLibrary(QStringLiteral("Derlin.dll"));
    if (library.module)
      library.entry = reinterpret_cast<ShowErrorFn>(GetProcAddress(library.module, "PGnMostrarError"));
  }
  return library;
}

// The pointer refers to the buffer of `text`, so it is valid only while that string lives; a
// temporary passed inside a call lasts until the call returns.
const char16_t* Wide(const QString& text) {
  return reinterpret_cast<const char16_t*>(text.utf16());
}

QString MessageOf(const std::exception* error) {
  if (!error) return QStringLiteral("Error desconocido");
  if (const auto* own = dynamic_cast<const rtl::Exception*>(error)) return own->Message();
  return QString::fromUtf8(error->what());
}

}  // namespace

QString ErrorClassName(const std::exception* error) {
  if (!error) return QString();
  const char* mangled = typeid(*error).name();
  int status = 0;
  char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  const QString name = QString::fromLatin1(status == 0 && plain ? plain : mangled);
  // The demangler allocates its result with malloc, so it is released with free, which also
  // accepts the null of a failed call.
  std::free(plain);
  return name;
}

QChar ErrorKind(const std::exception* error) {
  if (!error) return u'G';
  if (dynamic_cast<const rtl::EOutOfMemory*>(error) || dynamic_cast<const std::bad_alloc*>(error))
    return u'R';
  if (dynamic_cast<const rtl::EDatabaseError*>(error)) return u'D';
  if (dynamic_cast<const rtl::EConvertError*>(error)) return u'C';
  return u'X';
}

void ShowApplicationError(const std::exception* error, const QString& title, HWND owner) {
  if (dynamic_cast<const EAbort*>(error)) return;
  if (dynamic_cast<const std::bad_alloc*>(error) || dynamic_cast<const rtl::EOutOfMemory*>(error)) {
    // The throw below skips the reset at the end of the function, so the cursor is restored here
    // first.
    ResetCursor();
    throw rtl::EOutOfMemory(MessageOf(error));
  }
  const QString message = MessageOf(error);
  const ErrorLibrary& library = LoadErrorLibrary();
  if (library.entry) {
    library.entry(owner, Wide(title), ErrorKind(error).unicode(), Wide(message), Wide(ErrorClassName(error)),
                  0);
  } else {
    // The error itself is never lost with the library.
    Desktop().MessageBox(library.module ? message : kLibreriaErrores + u'\r' + message, title, MsgIcon::Error,
                         MsgButtons::Ok);
  }
  ResetCursor();
}

}  // namespace brivel
