/*
 * Checks the registry handshake between a program and another window. WriteKey plays the other
 * side by storing HANDLE and ADMON under the program's key, and LeerHandleAdmon holds when that
 * HANDLE matches the digits ending the type string. BorrarClavePrograma clears the key between
 * cases; the links title is a separate value one level up.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "TestEnvironment.h"
#include "framework/HostHandshake.h"
#include "platform/Registry.h"

class HostHandshakeTest : public IsolatedEnvironment {
 protected:
  void WriteKey(const QVariant& handle, HWND admon) {
    TRegistry registry(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\SOFTWARE\\BRIVEL\\KGnLgpav"), true));
    // An invalid variant stores no HANDLE at all, while text is stored as text so that the value's
    // type is tested too.
    if (handle.isValid()) {
      if (handle.typeId() == QMetaType::QString)
        registry.WriteString(QStringLiteral("HANDLE"), handle.toString());
      else
        registry.WriteInteger(QStringLiteral("HANDLE"), handle.toInt());
    }
    registry.WriteInteger(QStringLiteral("ADMON"), static_cast<std::int32_t>(HandleToInt(admon)));
  }
  QWidget admonWindow_;
};

TEST_F(HostHandshakeTest, HoldsOnlyWhenTheNumbersMatch) {
  const HWND admon = RegisterWindow(&admonWindow_, QStringLiteral("TFrmAdmon"));
  const QString type = QStringLiteral("1CSSSSSSSSS4711");
  EXPECT_FALSE(brivel::LeerHandleAdmon(QStringLiteral("KGnLgpav"), type, 2).holds);  // no key
  struct Case {
    QVariant handle;
    // The type string ends in 4711, so the integer 4711 matches and 4712 does not; the same digits
    // stored as text are refused.
    bool holds;
  } cases[] = {{4711, true}, {4712, false}, {QVariant(), false}, {QStringLiteral("4711"), false}};
  for (const Case& c : cases) {
    // Otherwise the 4712 of one case would still be there for the next, which needs HANDLE absent.
    brivel::BorrarClavePrograma(QStringLiteral("KGnLgpav"));
    WriteKey(c.handle, admon);
    const brivel::AdmonHandshake result = brivel::LeerHandleAdmon(QStringLiteral("KGnLgpav"), type, 2);
    EXPECT_EQ(result.holds, c.holds) << c.handle.toString().toStdString();
    // The window is returned even when the handshake does not hold.
    EXPECT_EQ(result.admon, admon);
  }
  brivel::BorrarClavePrograma(QStringLiteral("KGnLgpav"));
  EXPECT_FALSE(TRegistry(HKEY_CURRENT_USER).KeyExists(QStringLiteral("\\SOFTWARE\\BRIVEL\\KGnLgpav")));
}

TEST_F(HostHandshakeTest, LinksTitleIsWritten) {
  brivel::EscribirVinculos(QStringLiteral("Log Interface Miravel/Pavik"));
  TRegistry registry(HKEY_CURRENT_USER);
  ASSERT_TRUE(registry.OpenKeyReadOnly(QStringLiteral("\\SOFTWARE\\BRIVEL")));
  EXPECT_EQ(registry.ReadString(QStringLiteral("VINCULOS")), QStringLiteral("Log Interface Miravel/Pavik"));
}
