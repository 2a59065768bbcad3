// The calculator command and the error routing: the first calculator found on the path starts
// with an argument list, none found is a clear message; each kind of error reaches the error
// library with its letter, class and the screen's title.
#include <QDir>
#include <QFile>

#include "framework/ErrorRouting.h"
#include "framework/RecordCommands.h"
#include "rtl/Exceptions.h"
#include "tests/framework/TestEnvironment.h"

namespace {

// Lets a test replace PATH. The variable belongs to the whole process, so the value saved in SetUp
// is put back in TearDown.
class RecordCommandsTest : public IsolatedEnvironment {
 protected:
  void SetUp() override {
    IsolatedEnvironment::SetUp();
    path_ = qgetenv("PATH");
  }
  void TearDown() override { qputenv("PATH", path_); }
  // A folder holding executables of these names, as the only path.
  QString PathWith(const QStringList& programs) {
    // The folder is shared by the calls in a test and is not emptied, so programs from an earlier
    // call remain in it.
    const QString dir = root_.path() + QStringLiteral("/bin");
    QDir().mkpath(dir);
    for (const QString& name : programs) {
      QFile file(dir + u'/' + name);
      EXPECT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("#!/bin/sh\n");
      file.close();
      // Closing first writes the contents out; the execute bit is what makes the file a program
      // for a search of the path.
      file.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    }
    qputenv("PATH", dir.toUtf8());
    return dir;
  }
  QByteArray path_;
};

TEST_F(RecordCommandsTest, CalculatorStartsTheFirstOneFound) {
  const QString dir = PathWith({QStringLiteral("qalculate-gtk"), QStringLiteral("galculator")});
  brivel::IniciarCalculadora();
  ASSERT_EQ(desktop_->StartedPrograms().size(), 1u);
  // galculator wins although qalculate-gtk was created first, so creation order does not decide.
  EXPECT_EQ(desktop_->StartedPrograms()[0].program, dir + QStringLiteral("/galculator"));
  EXPECT_TRUE(desktop_->StartedPrograms()[0].arguments.isEmpty());

  PathWith({});
  // The bin folder still holds both calculators, so PATH is moved to a folder that was never
  // created.
  qputenv("PATH", (root_.path() + QStringLiteral("/vacio")).toUtf8());
  try {
    brivel::IniciarCalculadora();
    ADD_FAILURE() << "sin calculadora";
  } catch (const rtl::Exception& e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("No se encontró una calculadora")))
        << e.Message().toStdString();
  }
  // Still the one start from before: the failed command launched nothing.
  EXPECT_EQ(desktop_->StartedPrograms().size(), 1u);
}

TEST_F(RecordCommandsTest, EachErrorReachesTheErrorLibraryWithItsKind) {
  const rtl::EDatabaseError database(QStringLiteral("la base"));
  const rtl::EConvertError conversion(QStringLiteral("el número"));
  const rtl::Exception other(QStringLiteral("otro"));
  const std::runtime_error outside("fuera");
  struct Case {
    // A pointer keeps the dynamic type, on which the kind and class name depend, and lets null
    // stand for an unknown error.
    const std::exception* error;
    QString kind;
    QString text;
  };
  // EDatabaseError gives D and EConvertError C. A plain rtl::Exception and a standard
  // runtime_error share X, and null gives G with a fixed text.
  for (const Case& c : {Case{&database, QStringLiteral("Base de datos (D)"), QStringLiteral("la base")},
                        Case{&conversion, QStringLiteral("Conversión (C)"), QStringLiteral("el número")},
                        Case{&other, QStringLiteral("Otro (X)"), QStringLiteral("otro")},
                        Case{&outside, QStringLiteral("Otro (X)"), QStringLiteral("fuera")},
                        Case{nullptr, QStringLiteral("General (G)"), QStringLiteral("Error desconocido")}}) {
    SCOPED_TRACE(c.text.toStdString());
    // Messages pile up on the desktop, so without clearing, the count of one would fail from the
    // second case on.
    desktop_->ClearRecords();
    brivel::ShowApplicationError(c.error, QStringLiteral("Servicios de Integración"), nullptr);
    ASSERT_EQ(desktop_->Messages().size(), 1u);
    const brivel::MessageBoxRequest& shown = desktop_->Messages()[0].request;
    EXPECT_EQ(shown.caption, QStringLiteral("Servicios de Integración"));
    EXPECT_EQ(shown.text, c.text);
    EXPECT_EQ(shown.icon, brivel::MsgIcon::Error);
    EXPECT_EQ(shown.informative, QStringLiteral("Tipo de error: ") + c.kind);
    if (c.error) {
      EXPECT_TRUE(shown.details.contains(QStringLiteral("Clase: ") + brivel::ErrorClassName(c.error)));
    }
  }
  EXPECT_EQ(brivel::ErrorClassName(&database), QStringLiteral("rtl::EDatabaseError"));
  // Out of memory is raised again, not shown.
  const std::bad_alloc memory;
  // A standard bad_alloc goes in and rtl::EOutOfMemory comes out, so the latter is the type for
  // callers to catch.
  EXPECT_THROW(brivel::ShowApplicationError(&memory, QString(), nullptr), rtl::EOutOfMemory);
}

}  // namespace
