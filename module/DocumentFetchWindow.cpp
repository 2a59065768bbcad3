#include "module/DocumentFetchWindow.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "docservice/DocumentFetchJob.h"

using brivel::docservice::DocumentFetchJob;
using brivel::docservice::FetchedDocument;

namespace {

// How often the window looks whether the worker has ended.
constexpr int kPollMs = 20;

}  // namespace

DocumentFetchWindow::DocumentFetchWindow(QWidget* owner, const QString& text) : QDialog(owner) {
  setObjectName(QStringLiteral("DocumentFetchWindow"));
  setWindowTitle(QStringLiteral("Visualizar"));
  setWindowModality(Qt::ApplicationModal);
  auto* layout = new QVBoxLayout(this);
  LblDocumento = new QLabel(text, this);
  LblDocumento->setObjectName(QStringLiteral("LblDocumento"));
  layout->addWidget(LblDocumento);
  auto* bar = new QProgressBar(this);
  bar->setObjectName(QStringLiteral("PrgDocumento"));
  bar->setRange(0, 0);  // the service tells no progress: a running bar
  bar->setTextVisible(false);
  layout->addWidget(bar);
  BtnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
  BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
  layout->addWidget(BtnCancelar, 0, Qt::AlignRight);
  connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
  setMinimumWidth(320);
}

FetchedDocument DocumentFetchWindow::Fetch(QWidget* owner,
                                           std::shared_ptr<brivel::docservice::DocumentService> service,
                                           const brivel::docservice::DocumentKey& key, const QString& text,
                                           const QString& fileName) {
  DocumentFetchJob job(std::move(service), key, fileName);
  DocumentFetchWindow window(owner, text);
  QTimer poll;
  poll.setInterval(kPollMs);
  QObject::connect(&poll, &QTimer::timeout, &window, [&] {
    if (job.Finished()) window.accept();
  });
  poll.start();
  // Rejected: "Cancelar", Escape or the window's close button.
  if (window.exec() != QDialog::Accepted) job.Cancel();
  return job.Take();
}
