// Full disks while the system writes the user's files: the fetched document, a text export, a
// report PDF and a saved query. Each goes to a small tmpfs mounted for the case (as root; as
// another user the cases are skipped). Every failure says so, leaves no file under the user's
// name (or the earlier one as it was) and nothing else in the folder changes.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include "controls/StringGrid.h"
#include "export/ExportCommands.h"
#include "module/DocumentFolder.h"
#include "platform/ScriptedDesktopServices.h"
#include "platform/report/ReportRenderer.h"
#include "qbe/ConsultasGuardadas.h"
#include "qbe/MasterFormFilters.h"
#include "qbe/UGNDLG.h"
#include "rtl/Exceptions.h"
#include "rtl/IniFile.h"
#include "tests/export/ExportFixture.h"
#include "tests/report/ReportFixtures.h"

namespace {

// A tmpfs of `kib` KiB over `folder` for the life of the object, filled up to the last few KiB
// when asked, with an earlier file of the user's under `keep`.
class SmallDisk {
 public:
  SmallDisk(const QString& folder, int kib) : folder_(folder) {
    QDir().mkpath(folder);
    const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0700";
    mounted_ = ::mount("tmpfs", folder.toLocal8Bit().constData(), "tmpfs", 0, options.constData()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.toLocal8Bit().constData(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  // Writes a filler file until the disk refuses, then frees `spareKib`.
  void Fill(int spareKib) {
    QFile filler(folder_ + QStringLiteral("/relleno"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(1024, 'r');
    while (filler.write(block) == block.size()) {
    }
    filler.close();
    ASSERT_TRUE(filler.resize(std::max<qint64>(0, filler.size() - spareKib * 1024)));
  }
  // The folder's entries, for "nothing else changed".
  QStringList Entries() const {
    return QDir(folder_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
  }

 private:
  QString folder_;
  bool mounted_ = false;
};

QByteArray Read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<sin archivo>");
}

void Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "sin permisos de root no se puede montar el disco lleno (tmpfs)";
    ASSERT_TRUE(dir_.isValid());
  }
  QString Path(const char* name) const { return dir_.filePath(QLatin1String(name)); }
  // Runs `write` on a disk too small for it; returns the failure's message.
  QString Refusal(const std::function<void()>& write) {
    try {
      write();
    } catch (const rtl::Exception& e) {
      return e.Message();
    }
    return QStringLiteral("<sin error>");
  }

  QTemporaryDir dir_;
};

TEST_F(FullDisk, DocumentExportAndReportFailWholeAndKeepTheEarlierFile) {
  // Each write twice: larger than an empty small disk, and small on a disk already full (the
  // bytes then sit in the file's buffer until it is committed). An earlier file of the same name
  // must stay as it was.
  const QByteArray earlier = "version anterior";
  struct Case {
    const char* what;
    QString folder;
    QString file;
    std::function<void(const QString&, bool large)> write;
    QString message;
  };
  auto rowsOf = [](int count) {
    auto rows = std::make_unique<TClientDataSet>();
    std::vector<QVariantList> values;
    for (int i = 0; i < count; ++i)
      values.push_back({i, QStringLiteral("Documento radicado número %1").arg(i)});
    brivel::testing::Fill(*rows, {{"N", TFieldType::ftInteger}, {"T", TFieldType::ftString, 60}}, values);
    return rows;
  };
  const std::unique_ptr<TClientDataSet> manyRows = rowsOf(4000), fewRows = rowsOf(3);
  auto reportOf = [](int count) {
    brivel::report::Report report;
    brivel::report::MemoryDataSet items = brivel::test::Items(count);
    brivel::test::BuildListReport(report, items);
    return brivel::report::ReportRenderer::prepare(report, QDateTime(QDate(2026, 12, 1), QTime(9, 0)));
  };
  const brivel::report::PreparedReport longReport = reportOf(3000), shortReport = reportOf(3);

  const QString runtime = Path("run");
  qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
  const QString documents = runtime + QStringLiteral("/Brivel/Documentos");
  Case cases[] = {
      {"documento traído", documents, documents + QStringLiteral("/informe.pdf"),
       [](const QString&, bool large) {
         brivel::SavePrivateDocument(QStringLiteral("informe.pdf"),
                                     QByteArray(large ? 256 * 1024 : 2048, 'd'));
       },
       QStringLiteral("No se pudo guardar el documento ")},
      {"exportación a texto", Path("exportes"), Path("exportes") + QStringLiteral("/log.txt"),
       [&](const QString& file, bool large) {
         brivel::exporting::ExportCommands::EscribirTexto(large ? *manyRows : *fewRows, false, file);
       },
       QStringLiteral("log.txt")},
      {"reporte en PDF", Path("reportes"), Path("reportes") + QStringLiteral("/log.pdf"),
       [&](const QString& file, bool large) { (large ? longReport : shortReport).exportToPdf(file); },
       QStringLiteral("No se pudo escribir el archivo PDF")},
  };
  for (const Case& c : cases) {
    for (const bool large : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (large ? ", grande" : ", pequeño en disco lleno"));
      SmallDisk disk(c.folder, 64);
      ASSERT_TRUE(disk.Mounted());
      if (c.file.startsWith(documents)) brivel::PrivateDocumentFolder();  // the folder closed to others
      Write(c.file, earlier);
      if (!large) disk.Fill(0);
      const QStringList before = disk.Entries();
      const QString message = Refusal([&] { c.write(c.file, large); });
      EXPECT_TRUE(message.contains(c.message)) << message.toStdString();
      EXPECT_EQ(Read(c.file), earlier);
      EXPECT_EQ(disk.Entries(), before);  // no half-written temporary file left beside it
    }
  }
}

TEST_F(FullDisk, ASavedQueryTheDiskCannotTakeIsNotLeftHalfWritten) {
  qputenv("BRIVEL_ROOT", Path("root").toUtf8());
  TArCamposQBE campos;
  for (const char* spec : {"COD_USUA|S|Usuario", "COD_RETO|I|Codigo Retorno", "MEN_RETO|S|Mensaje"}) {
    const QStringList parts = QString::fromLatin1(spec).split(u'|');
    campos.push_back(std::make_unique<TCampoQBE>(TCampoQBE{parts[0], parts[2], parts[1], QString()}));
  }
  brivel::ScopedDesktopServices<brivel::ScriptedDesktopServices> desktop;
  QWidget form;
  form.setObjectName(QStringLiteral("FrmConsultas"));
  const QString folder = brivel::qbe::SavedQueryFolder(QStringLiteral("QWidget"));
  SmallDisk disk(folder, 16);
  ASSERT_TRUE(disk.Mounted());
  {
    rtl::IniFile earlier(brivel::qbe::SavedQueryFile(folder, QStringLiteral("SQL001")));
    earlier.WriteString(QStringLiteral("SQL"), QStringLiteral("COD_USUA"), QStringLiteral("ANA"));
  }
  const QByteArray earlierBytes = Read(brivel::qbe::SavedQueryFile(folder, QStringLiteral("SQL001")));
  disk.Fill(0);
  const QStringList before = disk.Entries();

  QStringList names;
  TKQBE dialog(&form);
  desktop->QueueModal([&](QWidget& w) {
    auto& d = static_cast<TKQBE&>(w);
    EXPECT_EQ(d.CarpetaConsultas(), folder);
    for (int r = 1; r < d.StringGrid1->RowCount(); ++r)
      if (d.StringGrid1->Cells(3, r) == QLatin1String("COD_USUA")) {
        d.StringGrid1->SetCells(1, r, QStringLiteral("AN%"));
        d.StringGrid1->SelectCell(1, r);
      }
    d.SpdBttnNueva->click();
    for (int i = 0; i < d.LstVwConsulta->count(); ++i) names << d.LstVwConsulta->item(i)->text();
    return brivel::mrCancel;
  });
  QString sql;
  TFiltrosPersonal filtros;
  dialog.FboGn_LlamarQBE(false, false, QStringLiteral("dd/mm/yyyy"), false, false, sql, false,
                         static_cast<int>(campos.size()), campos, filtros, QStringLiteral("GN_LGPAV"), false);

  EXPECT_EQ(names, QStringList{QStringLiteral("SQL001")});
  EXPECT_EQ(disk.Entries(), before);  // no SQL002.kqb, whole or in part
  EXPECT_EQ(Read(brivel::qbe::SavedQueryFile(folder, QStringLiteral("SQL001"))), earlierBytes);
  const QString shown = desktop->MessageTexts().join(u'|');
  EXPECT_TRUE(shown.contains(QStringLiteral("SQL002"))) << shown.toStdString();
}

}  // namespace
