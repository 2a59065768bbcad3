/*
 * Checks that libraries requested by Windows names are found and opened as Linux shared objects. A
 * name is first mapped, then turned into an ordered list of candidate paths; loading, symbol
 * lookup and error text are tried on a small probe library, which must be built where those
 * candidates point.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/LibraryLoader.h"

namespace {

TEST(LibraryLoader, WindowsNamesMapToLinuxFiles) {
  struct Case {
    const char* windows;
    const char* linux;
  };
  // The folder and the .dll ending go, "lib" and ".so" are added, and the letter case is kept, so
  // HALVET.DLL gives libHALVET.so. A name already in Linux form is left alone.
  const Case cases[] = {{"Derlin.dll", "libDerlin.so"},
                        {"HALVET.DLL", "libHALVET.so"},
                        {"c:\\x\\Solmex.dll", "libSolmex.so"},
                        {"libQuenlar.so", "libQuenlar.so"}};
  for (const Case& c : cases)
    EXPECT_EQ(brivel::LinuxLibraryName(QString::fromLatin1(c.windows)), QString::fromLatin1(c.linux))
        << c.windows;
}

TEST(LibraryLoader, LoadsNextToThePlatformLibraryAndReportsFailures) {
  const QString libDir = qEnvironmentVariable("BRIVEL_LIB_DIR");
  const QStringList candidates = brivel::LibraryCandidates(QStringLiteral("BrivelProbe.dll"));
  ASSERT_EQ(candidates.size(), 2);
  // The variable is optional, so the exact folder is checked only when the environment supplies
  // it.
  if (!libDir.isEmpty()) {
    EXPECT_EQ(candidates.first(), libDir + QStringLiteral("/libBrivelProbe.so"));
  }
  // Asked from this program: its own folder comes first, the platform library's next.
  static const int here = 0;
  // A static object lives in the program's own image, so its address identifies the asking module;
  // a stack variable's would not.
  const QStringList fromHere = brivel::LibraryCandidates(QStringLiteral("BrivelProbe.dll"), &here);
  ASSERT_EQ(fromHere.size(), 3);
  EXPECT_EQ(fromHere.at(0), QCoreApplication::applicationDirPath() + QStringLiteral("/libBrivelProbe.so"));
  EXPECT_EQ(fromHere.mid(1), candidates);

  HMODULE probe = LoadLibrary(QStringLiteral("BrivelProbe.dll"));
  ASSERT_NE(probe, nullptr) << brivel::LastLibraryError().toStdString();
  // The cast must match the function's real signature, since nothing checks it. The pointer is
  // valid only until the library is freed.
  auto answer = reinterpret_cast<int (*)()>(GetProcAddress(probe, "ProbeAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(GetProcAddress(probe, "NoExiste"), nullptr);
  EXPECT_TRUE(FreeLibrary(probe));

  EXPECT_EQ(LoadLibrary(QStringLiteral("NoExisteEnParteAlguna.dll")), nullptr);
  // The message names the mapped file, not the Windows name that was asked for.
  EXPECT_TRUE(brivel::LastLibraryError().contains(QStringLiteral("libNoExisteEnParteAlguna.so")));
  EXPECT_EQ(LoadLibrary(QStringLiteral("/no/hay/libX.so")), nullptr);
  EXPECT_FALSE(brivel::LastLibraryError().isEmpty());
  EXPECT_FALSE(FreeLibrary(nullptr));
}

}  // namespace
