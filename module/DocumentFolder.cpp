#include "module/DocumentFolder.h"

#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "framework/TempDocumentName.h"
#include "rtl/Exceptions.h"
#include "rtl/SaveFile.h"

namespace brivel {
namespace {

// Qt reports the owner's rights twice on Unix, as Owner and as User bits. Both are listed because
// the modes are compared for equality below.
constexpr QFileDevice::Permissions kOwnerOnlyFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                      QFileDevice::WriteUser | QFileDevice::ExeUser;
constexpr QFileDevice::Permissions kOwnerOnlyFile =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;

// The runtime directory counts only if it exists; the cache directory need not, since mkpath
// creates missing parents. With neither variable set and home /home/u, the base is /home/u/.cache.
QString RuntimeBase() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return runtime;
  QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
  if (cache.isEmpty()) cache = QDir::homePath() + QStringLiteral("/.cache");
  return cache;
}

[[noreturn]] void Refuse(const QString& folder, const QString& why) {
  throw rtl::EInOutError(
      QStringLiteral("No se puede usar la carpeta privada de documentos %1: %2").arg(folder, why));
}

}  // namespace

QString PrivateDocumentFolder() {
  const QString folder = QDir::cleanPath(RuntimeBase() + QStringLiteral("/Brivel/Documentos"));
  // mkpath also succeeds when the folder is already there, so the checks below cover new and
  // existing folders alike.
  if (!QDir().mkpath(folder)) Refuse(folder, QStringLiteral("no se pudo crear"));
  const QFileInfo info(folder);
  // isDir() follows links and is true for a link to a folder, hence the separate link test.
  if (info.isSymLink() || !info.isDir()) Refuse(folder, QStringLiteral("no es una carpeta"));
  if (info.ownerId() != ::getuid()) Refuse(folder, QStringLiteral("pertenece a otro usuario"));
  if (info.permissions() != kOwnerOnlyFolder && !QFile::setPermissions(folder, kOwnerOnlyFolder))
    Refuse(folder, QStringLiteral("no se pudo cerrar a los demás usuarios"));
  return folder;
}

QString PrivateDocumentPath(const QString& storedName) {
  return PrivateDocumentFolder() + u'/' + SafeTempFileName(storedName);
}

QString SavePrivateDocument(const QString& storedName, const QByteArray& bytes) {
  const QString path = PrivateDocumentPath(storedName);
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly) && file.setPermissions(kOwnerOnlyFile) &&
      file.write(bytes) == bytes.size() && rtl::CommitWhole(file)) {
    // The saved file takes its own permissions; make sure they stay the user's alone.
    if (QFile::permissions(path) != kOwnerOnlyFile) QFile::setPermissions(path, kOwnerOnlyFile);
    return path;
  }
  const QString why = file.errorString();
  file.cancelWriting();
  throw rtl::EInOutError(QStringLiteral("No se pudo guardar el documento %1: %2").arg(path, why));
}

int RemoveOldDocuments(std::chrono::hours age) {
  QString folder;
  try {
    folder = PrivateDocumentFolder();
  } catch (const rtl::Exception&) {
    return 0;
  }
  // The default of 24 hours moves the limit back 86400 seconds; a file changed exactly then stays.
  const QDateTime limit = QDateTime::currentDateTime().addSecs(-std::chrono::seconds(age).count());
  int removed = 0;
  const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
  for (const QFileInfo& entry : entries)
    if (entry.lastModified() < limit && QFile::remove(entry.absoluteFilePath())) ++removed;
  return removed;
}

}  // namespace brivel
