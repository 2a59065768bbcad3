/*
 * Loads Qt's Spanish texts and installs them once; after a failure a later call tries again.
 */
#include "host/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace brivel::host {

QString QtTranslationsFolder() {
  return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool InstallQtSpanishTranslations() {
  static QTranslator* installed = nullptr;
  if (installed) return true;
  // Needs an existing application object, which becomes the parent. The unique_ptr deletes the
  // translator on failure; after release() the application owns it.
  auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
  // "qt_es" brings qtbase_es and the other modules' files it names.
  if (!translator->load(QLocale(QLocale::Spanish), QStringLiteral("qt"), QStringLiteral("_"),
                        QtTranslationsFolder()))
    return false;
  if (!QCoreApplication::installTranslator(translator.get())) return false;
  installed = translator.release();
  return true;
}

}  // namespace brivel::host
