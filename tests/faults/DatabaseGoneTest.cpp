// The SQLite database's disk filled up, its file removed or made read-only under a running
// server: writes are refused with a message, the server keeps answering reads and method calls,
// and nothing is taken for stored that is not. The file sits on a tmpfs the test mounts, or, to
// be made read-only, on the temporary folder's disk with the immutable attribute (both as root;
// skipped otherwise). (Permissions taken away from a file the server holds open change nothing:
// the open file stays writable, so no write is lost that way; the immutable attribute also holds
// against open files, where the file system enforces it.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "rtl/Exceptions.h"
#include "tests/appserver/Fetch.h"
#include "tests/appserver/GrpcTestServer.h"
#include "tests/appserver/ServerProcess.h"

using namespace brivel;
using namespace brivel::appserver::testing;

namespace {

const QString kTree = QStringLiteral("SELECT * FROM GN_ARBOL WHERE COD_EMPR = 1 ORDER BY COD_ARBO");

class DatabaseGone : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0)
      GTEST_SKIP() << "sin permisos de root no se puede montar la carpeta de la base (tmpfs)";
    folder_ = dir_.filePath(QStringLiteral("base"));
    QDir().mkpath(folder_);
    if (OnTmpfs()) {
      ASSERT_EQ(::mount("tmpfs", folder_.toLocal8Bit().constData(), "tmpfs", 0, "size=32m"), 0);
      mounted_ = true;
    }
    // The seeded database moved onto the tmpfs.
    TestDatabase seed;
    seed.Exec(
        QStringLiteral("INSERT INTO GN_ARBOL (COD_EMPR, COD_ARBO, IDE_ARBO, NOM_ARBO, CAN_NIVE) VALUES "
                       "(1, 1, 1, 'Uno', 0)"));
    seed.core.reset();
    for (const char* name : {"brivel.db", "server.key"})
      ASSERT_TRUE(QFile::copy(seed.Dir() + u'/' + QLatin1String(name), folder_ + u'/' + QLatin1String(name)));
    server_ =
        std::make_unique<ServerProcess>(QStringLiteral("sqlite:") + folder_ + QStringLiteral("/brivel.db"),
                                        folder_ + QStringLiteral("/server.key"));
    client_ = wire::ConnectGrpc(server_->Address(), kNetClassId, kNetProgId);
    ASSERT_EQ(ProgramLogin(*client_, QStringLiteral("LUIS"), QStringLiteral("clave-LUIS"), 1), 0);
  }
  void TearDown() override {
    client_.reset();
    server_.reset();
    for (const QString& file : immutable_) SetImmutable(file, false);
    if (mounted_) ::umount2(folder_.toLocal8Bit().constData(), MNT_DETACH);
  }
  virtual bool OnTmpfs() const { return true; }
  // Sets or clears the file's immutable attribute; false where the file system has none.
  static bool SetImmutable(const QString& file, bool on) {
    const int fd = ::open(file.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
  }
  // The database and its write-ahead log made read-only for everyone, the server included.
  bool MakeReadOnly() {
    for (const char* suffix : {"", "-wal"}) {
      const QString file = folder_ + QStringLiteral("/brivel.db") + QLatin1String(suffix);
      if (!QFile::exists(file)) continue;
      if (!SetImmutable(file, true)) return false;
      immutable_ << file;
    }
    return true;
  }
  void MakeWritable() {
    for (const QString& file : std::as_const(immutable_)) SetImmutable(file, false);
    immutable_.clear();
  }
  // Fills the tmpfs to the last byte; FreeDisk() gives the room back.
  void FillDisk() {
    QFile filler(folder_ + QStringLiteral("/relleno"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(64 * 1024, 'r');
    while (filler.write(block) == block.size()) {
    }
    const QByteArray small(512, 'r');
    while (filler.write(small) == small.size()) {
    }
  }
  void FreeDisk() { QFile::remove(folder_ + QStringLiteral("/relleno")); }
  // Adds one to the counter row; the failure's message, or empty.
  QString Increment() {
    try {
      const Result r = Fetch(*client_, "DtsPTemporal", kTree);
      const wire::ApplyReply reply = client_->ApplyUpdates(MakeApply(
          r, "DtsPTemporal", kTree, {Modify(r, 0, {{"CAN_NIVE", r.Value(0, "CAN_NIVE").toInt() + 1}})}, 0));
      return reply.error_count() == 0 ? QString() : QString::fromStdString(reply.errors(0).message());
    } catch (const rtl::Exception& e) {
      return e.Message();
    }
  }
  // Reads and a method call still answer.
  void StillAnswers() {
    EXPECT_NO_THROW(Fetch(*client_, "DtsPTemporal", QStringLiteral("SELECT COD_EMPR FROM GN_EMPRE")));
    QVariantList none;
    EXPECT_NO_THROW(Call(*client_, "BuscarFechaServidor", none));
  }
  int Stored() {
    const Result r = Fetch(*client_, "DtsPTemporal", kTree);
    return r.Value(0, "CAN_NIVE").toInt();
  }

  QTemporaryDir dir_;
  QString folder_;
  bool mounted_ = false;
  QStringList immutable_;
  std::unique_ptr<ServerProcess> server_;
  std::unique_ptr<wire::IAppServer> client_;
};

TEST_F(DatabaseGone, AFullDiskRefusesWritesAndKeepsAnswering) {
  ASSERT_EQ(Increment(), QString());
  FillDisk();
  const QString refused = Increment();
  EXPECT_TRUE(refused.contains(QStringLiteral("está lleno"))) << refused.toStdString();
  StillAnswers();
  EXPECT_EQ(Stored(), 1);
  FreeDisk();
  EXPECT_EQ(Increment(), QString());
  EXPECT_EQ(Stored(), 2);
}

TEST_F(DatabaseGone, ARemovedDatabaseRefusesWritesInsteadOfLosingThem) {
  ASSERT_EQ(Increment(), QString());
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    QFile::remove(folder_ + QStringLiteral("/brivel.db") + QLatin1String(suffix));
  const QString refused = Increment();
  EXPECT_TRUE(refused.contains(QStringLiteral("brivel.db"))) << refused.toStdString();
  StillAnswers();
}

class ReadOnlyDatabase : public DatabaseGone {
 protected:
  bool OnTmpfs() const override { return false; }
};

TEST_F(ReadOnlyDatabase, WritesAreRefusedAndTheServerKeepsAnswering) {
  ASSERT_EQ(Increment(), QString());
  if (!MakeReadOnly())
    GTEST_SKIP() << "el sistema de archivos de la carpeta temporal no admite archivos inmutables";
  const QString refused = Increment();
  EXPECT_TRUE(refused.contains(QStringLiteral("no se guardó nada"))) << refused.toStdString();
  StillAnswers();
  EXPECT_EQ(Stored(), 1);
  MakeWritable();
  EXPECT_EQ(Increment(), QString());
  EXPECT_EQ(Stored(), 2);
}

}  // namespace
