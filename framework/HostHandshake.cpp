/*
 * Reads and writes the registry values through which the host and a screen recognise each other.
 * LeerHandleAdmon only reads, and reports a missing key or unreadable value in its result;
 * EscribirVinculos and BorrarClavePrograma change the same branch.
 */
#include "framework/HostHandshake.h"

#include "framework/UserPermissions.h"
#include "platform/Registry.h"

namespace brivel {
namespace {

QString ProgramKey(const QString& programName) {
  return QStringLiteral("\\SOFTWARE\\BRIVEL\\") + programName;
}

}  // namespace

AdmonHandshake LeerHandleAdmon(const QString& programName, const QString& tipoUsuario, int position) {
  AdmonHandshake result;
  TRegistry registry(HKEY_CURRENT_USER);
  if (!registry.OpenKeyReadOnly(ProgramKey(programName))) return result;
  result.keyFound = true;
  // Computed outside the try blocks, so a conversion error reaches the caller; without the key it
  // is not computed at all.
  const qint64 expected = AdministratorNumber(tipoUsuario, position);
  try {
    result.holds = registry.ValueExists(QStringLiteral("HANDLE")) &&
                   registry.ReadInteger(QStringLiteral("HANDLE")) == expected;
  } catch (const ERegistryException&) {
    result.holds = false;
  }
  // Read in its own try, so an unreadable window value does not undo the number match already
  // stored in `holds`.
  try {
    if (registry.ValueExists(QStringLiteral("ADMON")))
      result.admon = HandleFromInt(registry.ReadInteger(QStringLiteral("ADMON")));
  } catch (const ERegistryException&) {
    result.admon = nullptr;
  }
  return result;
}

void EscribirVinculos(const QString& title) {
  TRegistry registry(HKEY_CURRENT_USER);
  if (registry.OpenKey(QStringLiteral("\\SOFTWARE\\BRIVEL"), true))
    registry.WriteString(QStringLiteral("VINCULOS"), title);
}

void BorrarClavePrograma(const QString& programName) {
  TRegistry registry(HKEY_CURRENT_USER);
  if (registry.KeyExists(ProgramKey(programName))) registry.DeleteKey(ProgramKey(programName));
}

}  // namespace brivel
