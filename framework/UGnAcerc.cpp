/*
 * Shows an about dialog with file, version, memory and disk details. The constructor builds the
 * value labels empty, PGn_Acercade stores the caller's texts, and showEvent has FormShow copy them
 * into the labels together with figures read from the desktop. PGn_Acercade should therefore be
 * called before the dialog is shown; texts stored later appear only at the next show event.
 */
#include "framework/UGnAcerc.h"

#include <QDate>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/BitmapResources.h"
#include "platform/DesktopServices.h"
#include "platform/LibraryLoader.h"
#include "rtl/NumberFormat.h"

TFrmGnAcerc::TFrmGnAcerc(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("FrmGnAcerc"));
  setWindowTitle(QStringLiteral("Acerca de BRIVEL HCM"));
  resize(357, 424);
  QFont tahoma(QStringLiteral("Tahoma"));
  tahoma.setPointSize(8);
  setFont(tahoma);

  auto* layout = new QVBoxLayout(this);
  auto* image = new QLabel(this);
  image->setObjectName(QStringLiteral("ImgBriveL"));
  image->setPixmap(brivel::LoadBitmapResource(QStringLiteral("BRIVEL")));
  image->setAlignment(Qt::AlignCenter);
  layout->addWidget(image);

  // The grid has no parent until it joins the main layout below; the labels can be added earlier
  // because each is created with the dialog as its parent.
  auto* grid = new QGridLayout;
  LblCaption = AddValue(grid, 0, QStringLiteral("Título:"), QStringLiteral("LblCaption"));
  lblArchivo = AddValue(grid, 1, QStringLiteral("Nombre del Archivo:"), QStringLiteral("lblArchivo"));
  LblFechaCliente =
      AddValue(grid, 2, QStringLiteral("Fecha Archivo Cliente:"), QStringLiteral("LblFechaCliente"));
  LblFechaServidor =
      AddValue(grid, 3, QStringLiteral("Fecha Archivo Servidor:"), QStringLiteral("LblFechaServidor"));
  nVersionCliente = AddValue(grid, 4, QStringLiteral("Versión Cliente:"), QStringLiteral("nVersionCliente"));
  nVersionServidor =
      AddValue(grid, 5, QStringLiteral("Versión Servidor:"), QStringLiteral("nVersionServidor"));
  auto* memory = new QLabel(QStringLiteral("Memoria:"), this);
  memory->setStyleSheet(QStringLiteral("font-weight: bold"));
  // The heading spans both columns of row 6, so the memory and disk values start at row 7.
  grid->addWidget(memory, 6, 0, 1, 2);
  LblMemoriaTotal = AddValue(grid, 7, QStringLiteral("Memoria Sistema"), QStringLiteral("LblMemoriaTotal"));
  LblMemoriaUsada = AddValue(grid, 8, QStringLiteral("Memoria Usada"), QStringLiteral("LblMemoriaUsada"));
  lblLibre = AddValue(grid, 9, QStringLiteral("Libre:"), QStringLiteral("lblLibre"));
  layout->addLayout(grid);

  LblCprght = new QLabel(this);
  LblCprght->setObjectName(QStringLiteral("LblCprght"));
  LblCprght->setAlignment(Qt::AlignCenter);
  layout->addWidget(LblCprght);
  auto* legal =
      new QLabel(QStringLiteral("Este programa está protegido por las leyes de derechos de autor. Su "
                                "reproducción o distribución sin autorización del fabricante, total o "
                                "parcial, está prohibida."),
                 this);
  legal->setObjectName(QStringLiteral("LblLegal"));
  legal->setWordWrap(true);
  layout->addWidget(legal);

  OkButton = new QPushButton(QStringLiteral("&Cerrar"), this);
  OkButton->setObjectName(QStringLiteral("OkButton"));
  // As the default button, it also responds to the Enter key.
  OkButton->setDefault(true);
  connect(OkButton, &QPushButton::clicked, this, &TFrmGnAcerc::OkButtonClick);
  layout->addWidget(OkButton, 0, Qt::AlignHCenter);
}

// Adds one caption and value pair to the given row. The dialog owns both labels, so the returned
// pointer is for setting text, not for deleting.
QLabel* TFrmGnAcerc::AddValue(QGridLayout* grid, int row, const QString& caption, const QString& name) {
  grid->addWidget(new QLabel(caption, this), row, 0);
  auto* value = new QLabel(this);
  value->setObjectName(name);
  // Lets the user select a value with the mouse and copy it.
  value->setTextInteractionFlags(Qt::TextSelectableByMouse);
  grid->addWidget(value, row, 1);
  return value;
}

// Static, which also lets FormShow take its address as an ordinary function pointer to find the
// module it lives in.
QString TFrmGnAcerc::Copyright(int year) {
  return QStringLiteral("Copyright © %1 Corvatek. Todos los derechos reservados.").arg(year);
}

void TFrmGnAcerc::PGn_Acercade(const QString& pApplicationName, const QString& pFileName,
                               const QString& pVersionServidor, const QString& pFechaServidor,
                               const QString& pVersionCliente, const QString& pFechaCliente) {
  FApplicationName = pApplicationName;
  FFileName = pFileName;
  FVersionServidor = pVersionServidor;
  FFechaServidor = pFechaServidor;
  FVersionCliente = pVersionCliente;
  FFechaCliente = pFechaCliente;
  LblCprght->setText(Copyright(QDate::currentDate().year()));
}

void TFrmGnAcerc::showEvent(QShowEvent* event) {
  // The labels are filled before the base class handles the event. Qt also sends show events when
  // a minimised window is restored, so the figures can be read again then.
  FormShow();
  QDialog::showEvent(event);
}

void TFrmGnAcerc::FormShow() {
  brivel::DesktopServices& desktop = brivel::Desktop();
  const brivel::MemoryStatus memoryStatus = desktop.Memory();
  // Integer division drops the part below one KB: 8589934592 bytes become 8388608. The quoted part
  // of the format is literal text.
  LblMemoriaTotal->setText(rtl::FormatFloat(QStringLiteral("#,###\" KB\""),
                                            static_cast<double>(memoryStatus.totalPhysical / 1024)));
  LblMemoriaUsada->setText(QStringLiteral("%1 %").arg(memoryStatus.loadPercent));
  // The file name decides between the two cases. Without one, the title label is left as it is and
  // the path of the module holding this code is shown in lower case.
  if (!FFileName.isEmpty()) {
    QString title = FApplicationName;
    const int dash = static_cast<int>(title.lastIndexOf(u'-'));
    // Keeps what follows the last dash: "ABC - Nombre" has it at index 4, so mid(5) gives "
    // Nombre", trimmed below to "Nombre". Without a dash the whole title is kept.
    if (dash >= 0) title = title.mid(dash + 1);
    LblCaption->setText(title.trimmed());
    lblArchivo->setText(FFileName);
  } else {
    lblArchivo->setText(brivel::ModulePath(reinterpret_cast<const void*>(&TFrmGnAcerc::Copyright)).toLower());
  }
  LblFechaCliente->setText(FFechaCliente);
  LblFechaServidor->setText(FFechaServidor);
  nVersionCliente->setText(FVersionCliente);
  nVersionServidor->setText(FVersionServidor);
  // The figure is for the disk of the process's current folder, which need not be the one holding
  // the program.
  const brivel::DiskSpace disk = desktop.Disk(QDir::currentPath());
  // Dividing by 1048576 turns bytes into whole MB, so 5368709120 gives 5120.
  lblLibre->setText(rtl::FormatFloat(QStringLiteral("#,#"), static_cast<double>(disk.free / (1024 * 1024))) +
                    QStringLiteral(" MB libres"));
  // Set here as well, so the line appears even if PGn_Acercade was not called and follows the
  // current year at each show.
  LblCprght->setText(Copyright(QDate::currentDate().year()));
}

void TFrmGnAcerc::OkButtonClick() {
  // Closes the dialog and makes mrOk its result, which a caller of exec() receives.
  done(brivel::mrOk);
}
