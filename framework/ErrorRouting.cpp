#include "framework/ErrorRouting.h"

#include <new>

#include "platform/BusyCursor.h"
#include "platform/DesktopServices.h"
#include "platform/LibraryLoader.h"
#include "rtl/Exceptions.h"

namespace brivel {
namespace {

using ShowErrorFn = void (*)(HWND, const char16_t*, char16_t, const char16_t*, int);

// The error library, loaded once and kept.
ShowErrorFn ErrorLibraryEntry() {
  static ShowErrorFn entry = [] {
    HMODULE library = LoadLibrary(QStringLiteral("Derlin.dll"));
    return library ? reinterpret_cast<ShowErrorFn>(GetProcAddress(library, "PGnMostrarError")) : nullptr;
  }();
  return entry;
}

QString MessageOf(const std::exception* error) {
  if (!error) return QStringLiteral("Error desconocido");
  if (const auto* own = dynamic_cast<const rtl::Exception*>(error)) return own->Message();
  return QString::fromUtf8(error->what());
}

}  // namespace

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
    ResetCursor();
    throw rtl::EOutOfMemory(MessageOf(error));
  }
  const QString message = MessageOf(error);
  if (ShowErrorFn show = ErrorLibraryEntry()) {
    show(owner, reinterpret_cast<const char16_t*>(title.utf16()), ErrorKind(error).unicode(),
         reinterpret_cast<const char16_t*>(message.utf16()), 0);
  } else {
    Desktop().MessageBox(message, title, MsgIcon::Error, MsgButtons::Ok);
  }
  ResetCursor();
}

}  // namespace brivel
