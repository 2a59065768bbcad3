#include "platform/Application.h"

#include <QCoreApplication>

#include "platform/DesktopServices.h"
#include "rtl/Exceptions.h"

void TApplication::SetHint(const QString& hint) {
  if (hint == hint_) return;
  hint_ = hint;
  if (OnHint) OnHint();
}

void TApplication::HandleException(const std::exception* error) {
  if (OnException) {
    OnException(error);
    return;
  }
  QString text = QStringLiteral("Error desconocido");
  if (auto* own = dynamic_cast<const rtl::Exception*>(error)) {
    text = own->Message();
  } else if (error) {
    text = QString::fromLocal8Bit(error->what());
  }
  brivel::Desktop().MessageBox(text, title_, brivel::MsgIcon::Error, brivel::MsgButtons::Ok);
}

bool TApplication::Run(const std::function<void()>& action) {
  try {
    action();
    return true;
  } catch (const std::exception& error) {
    HandleException(&error);
  } catch (...) {
    HandleException(nullptr);
  }
  return false;
}

void TApplication::InsertComponent(QObject* component) {
  if (!component || Components().contains(component)) return;
  components_.append(QPointer<QObject>(component));
}

void TApplication::RemoveComponent(QObject* component) {
  components_.removeIf(
      [component](const QPointer<QObject>& p) { return p.isNull() || p.data() == component; });
}

QList<QObject*> TApplication::Components() const {
  QList<QObject*> alive;
  for (const auto& component : components_)
    if (!component.isNull()) alive.append(component.data());
  return alive;
}

void TApplication::Terminate() {
  terminated_ = true;
  if (OnTerminate) OnTerminate();
}

void TApplication::ProcessMessages() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

TApplication& Application() {
  static TApplication application;
  return application;
}
