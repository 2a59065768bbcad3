/*
 * Owns the one set of desktop services in use and routes the short message calls to its virtual
 * MessageBox. Desktop() creates the Qt set when none is installed, and SetDesktopServices
 * exchanges it for another.
 */
#include "platform/DesktopServices.h"

#include "platform/Application.h"
#include "platform/QtDesktopServices.h"

namespace brivel {

namespace {
std::unique_ptr<DesktopServices>& Current() {
  static std::unique_ptr<DesktopServices> services;
  return services;
}
}  // namespace

MsgResult DefaultAnswer(const MessageBoxRequest& request) {
  // An explicit default wins over the button set: YesNoCancel with a default of No gives No, and
  // without one gives Yes.
  if (request.defaultResult != MsgResult::None) return request.defaultResult;
  switch (request.buttons) {
    case MsgButtons::Ok:
    case MsgButtons::OkCancel:
      return MsgResult::Ok;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel:
      return MsgResult::Yes;
    case MsgButtons::AbortRetryIgnore:
      return MsgResult::Abort;
    case MsgButtons::RetryCancel:
      return MsgResult::Retry;
  }
  return MsgResult::Ok;
}

MsgResult DesktopServices::MessageBox(const QString& text, const QString& caption, MsgIcon icon,
                                      MsgButtons buttons) {
  return MessageBox(MessageBoxRequest{text, caption, icon, buttons, MsgResult::None});
}

void DesktopServices::ShowMessage(const QString& text) {
  MessageBox(text, Application().Title(), MsgIcon::Information, MsgButtons::Ok);
}

DesktopServices& Desktop() {
  auto& services = Current();
  // Checked on each call, so after nullptr was installed the next use builds a fresh Qt set.
  if (!services) services = std::make_unique<QtDesktopServices>();
  return *services;
}

std::unique_ptr<DesktopServices> SetDesktopServices(std::unique_ptr<DesktopServices> services) {
  // After the swap the parameter holds the previous set, null if none was created yet. The caller
  // now owns it, and references from earlier Desktop() calls die with it.
  std::swap(Current(), services);
  return services;
}

}  // namespace brivel
