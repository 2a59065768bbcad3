/*
 * Carries errors, hints and shutdown from wherever they arise to the hooks the host sets on one
 * shared object. Run is the barrier for commands: what an action throws goes to HandleException,
 * which calls OnException or falls back to a message box. Hints go from the event filter through
 * SetHint to OnHint. Registered components are held as weak pointers, so the list never keeps an
 * object alive.
 */
#include "platform/Application.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include "platform/DesktopServices.h"
#include "rtl/Exceptions.h"

void TApplication::SetHint(const QString& hint) {
  // Moving between widgets with the same hint does not run OnHint again. The new text is stored
  // before the hook runs, so a hook that reads Hint() gets it.
  if (hint == hint_) return;
  hint_ = hint;
  if (OnHint) OnHint();
}

namespace {

// Follows the mouse over widgets and hands their hints to the application object.
class HintTracker final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Installed on the application object, the filter sees the events of all its objects, so the
    // cheap type test comes before the cast.
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
      if (auto* widget = qobject_cast<QWidget*>(watched)) {
        const QString hint =
            event->type() == QEvent::Enter ? brivel::GetLongHint(widget->toolTip()) : QString();
        Application().SetHint(hint);
      }
    }
    // The base class returns false, which lets the event go on to the widget.
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

void TApplication::SetHintTracking(bool on) {
  if (on == HintTracking()) return;
  if (!on) {
    // Destroying a QObject also removes it as an event filter, so no separate removal is needed.
    hintTracker_.reset();
    return;
  }
  // Without an application object tracking stays off, and HintTracking() says so; a later call can
  // still turn it on.
  if (!QCoreApplication::instance()) return;
  hintTracker_ = std::make_unique<HintTracker>();
  QCoreApplication::instance()->installEventFilter(hintTracker_.get());
}

void TApplication::HandleException(const std::exception* error) {
  if (OnException) {
    OnException(error);
    return;
  }
  QString text = QStringLiteral("Error desconocido");
  // Tested before what() because this type has its own Message(), which needs no conversion from
  // the local 8-bit encoding.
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
  // Also sweeps out entries whose object has been destroyed, which Components() merely skips.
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
  // Set before the hook, so code run by OnTerminate already sees Terminated() as true.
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

namespace brivel {

QString GetShortHint(const QString& hint) {
  const qsizetype bar = hint.indexOf(u'|');
  return bar < 0 ? hint : hint.left(bar);
}

QString GetLongHint(const QString& hint) {
  const qsizetype bar = hint.indexOf(u'|');
  // Only the first bar splits: "a|b|c" has the short part "a" and the long part "b|c".
  return bar < 0 ? hint : hint.mid(bar + 1);
}

}  // namespace brivel
