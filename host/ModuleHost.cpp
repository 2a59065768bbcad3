/*
 * Keeps one module screen alive inside a host widget and drives it through function pointers
 * looked up in its library. Load fills the pointers, starts the screen and embeds it; Unload
 * undoes the embedding, and both a new Load and the destructor go through it. loaded_ gates the
 * resize and unload calls, so a pointer left by a failed lookup is not used. Meanwhile an event
 * filter carries sizes to the module and the screen's minimum back to the area.
 */
#include "host/ModuleHost.h"

#include <QEvent>
#include <QFileInfo>
#include <QVBoxLayout>

#include "platform/LibraryLoader.h"
#include "platform/Registry.h"
#include "rtl/Exceptions.h"

namespace brivel::host {

namespace {

// The pointer belongs to `text` and is good only while that string lives unchanged.
const char16_t* Utf16(const QString& text) {
  return reinterpret_cast<const char16_t*>(text.utf16());
}

// The cast is unchecked: F must match the signature the library exports under `name`.
template <class F>
F Entry(HMODULE module, const char* name, const QString& path) {
  auto entry = reinterpret_cast<F>(GetProcAddress(module, name));
  if (!entry)
    throw rtl::Exception(
        QStringLiteral("El módulo %1 no tiene la entrada %2").arg(path, QLatin1String(name)));
  return entry;
}

}  // namespace

ModuleHost::ModuleHost(QWidget& clientArea, HWND administrator)
    : clientArea_(clientArea), administrator_(administrator) {
  if (!clientArea_.layout()) {
    auto* layout = new QVBoxLayout(&clientArea_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
  }
  clientArea_.installEventFilter(this);
}

ModuleHost::~ModuleHost() {
  clientArea_.removeEventFilter(this);
  Unload();
}

QString ModuleHost::ProgramNameOf(const QString& modulePath) {
  QString name = QFileInfo(modulePath).fileName();
  if (name.endsWith(QStringLiteral(".dll"), Qt::CaseInsensitive)) return name.chopped(4);
  // Cutting at the first ".so" also handles a versioned name: "libKGnLgpav.so.1" gives "KGnLgpav".
  const qsizetype so = name.indexOf(QStringLiteral(".so"));
  if (so > 0) name.truncate(so);
  if (name.startsWith(QStringLiteral("lib"))) name.remove(0, 3);
  return name;
}

std::int32_t ModuleHost::AdministratorNumber(const QString& userType) {
  qsizetype type = -1;
  for (QChar letter : {u'C', u'D', u'A'}) {
    type = userType.indexOf(letter);
    if (type >= 0) break;
  }
  if (type < 0) return 0;
  bool ok = false;
  // In "1CSSSSSSSSS25" the C is at index 1, so reading starts at index 11, past the nine letters,
  // and gives 25.
  const int number = userType.mid(type + 10, 20).trimmed().toInt(&ok);
  return ok ? number : 0;
}

void ModuleHost::WriteHandshake(const QString& program, const QString& userType, HWND administrator) {
  TRegistry registry(HKEY_CURRENT_USER);
  if (!registry.OpenKey(QStringLiteral("\\SOFTWARE\\BRIVEL\\") + program, true))
    throw rtl::Exception(
        QStringLiteral("No se pudo crear la clave del programa %1 en el registro").arg(program));
  registry.WriteInteger(QStringLiteral("HANDLE"), AdministratorNumber(userType));
  registry.WriteInteger(QStringLiteral("ADMON"), static_cast<std::int32_t>(HandleToInt(administrator)));
}

void ModuleHost::Load(const QString& modulePath, const StartupValues& values) {
  Unload();
  const QString program = ProgramNameOf(modulePath);
  // Comes before the library is loaded, so the values are in place when its start-up code runs.
  WriteHandshake(program, values.userType, administrator_);
  // The library stays mapped for the life of the process: Qt keeps pointers into it (meta-objects,
  // registered types) after the screen is gone, and a second load finds it already there.
  HMODULE module = LoadLibrary(modulePath);
  if (!module)
    throw rtl::Exception(
        QStringLiteral("No se pudo cargar el módulo %1: %2").arg(modulePath, LastLibraryError()));
  auto load = Entry<LoadW>(module, "KOpLoadDllW", modulePath);
  resize_ = Entry<Resize>(module, "CambiarTamano", modulePath);
  unload_ = Entry<UnloadFn>(module, "KOpUnLoadDll", modulePath);

  const HWND window = load(nullptr, Utf16(values.protocol), Utf16(values.session), Utf16(values.server),
                           Utf16(values.user), Utf16(values.password), Utf16(values.userType),
                           Utf16(values.criteria), Utf16(values.versionAndDate));
  program_ = program;
  // Set before the window is checked, so that Unload reaches the module even when no widget came
  // back.
  loaded_ = true;
  QWidget* screen = WidgetOf(window);
  if (!screen) {
    Unload();
    throw rtl::Exception(QStringLiteral("El módulo %1 no devolvió una ventana").arg(modulePath));
  }
  screenHandle_ = window;
  screen_ = screen;
  screen->setParent(&clientArea_, Qt::Widget);
  clientArea_.layout()->addWidget(screen);
  screen->installEventFilter(this);
  PassSize();
  screen->show();
  KeepScreenMinimum();
}

void ModuleHost::KeepScreenMinimum() {
  // The screen's limits follow the area (CambiarTamano), so its own minimum would shrink with the
  // window: the area holds it, with the 18 and 2 pixels the screen gives back.
  if (!screen_) {
    clientArea_.setMinimumSize(0, 0);
    return;
  }
  // The larger of hint and minimum counts in each direction: 400 x 300 and 500 x 200 give 500 x
  // 300, so the area gets 502 x 318.
  clientArea_.setMinimumSize(screen_->minimumSizeHint().expandedTo(screen_->minimumSize()) + QSize(2, 18));
}

void ModuleHost::Unload() {
  if (!loaded_) return;
  // Cleared first, so a resize or a second Unload during teardown does not call into the module
  // again.
  loaded_ = false;
  if (screen_ && clientArea_.layout()) clientArea_.layout()->removeWidget(screen_);
  if (screen_) screen_->removeEventFilter(this);
  // The widget may be gone after this call, so layout and filter are released before it.
  unload_();
  screen_.clear();
  KeepScreenMinimum();
  screenHandle_ = nullptr;
  resize_ = nullptr;
  unload_ = nullptr;
}

void ModuleHost::PassSize() {
  // Height goes first: an area 868 wide and 572 high gives resize_(572, 868).
  if (loaded_ && resize_) resize_(clientArea_.height(), clientArea_.width());
}

bool ModuleHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &clientArea_ && event->type() == QEvent::Resize) PassSize();
  if (watched == screen_ && event->type() == QEvent::LayoutRequest) KeepScreenMinimum();
  return QObject::eventFilter(watched, event);
}

}  // namespace brivel::host
