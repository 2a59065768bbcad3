#pragma once
// The small window shown while a document is fetched off the interface thread: a running bar, what
// is being fetched and "Cancelar". It is application-modal, so what the user clicks meanwhile
// waits for the fetch instead of running after it; "Cancelar" (or closing the window) gives the
// fetch up at once and nothing it brings back is kept.

#include <QDialog>
#include <memory>

#include "docservice/DocumentService.h"

class QLabel;
class QPushButton;

class DocumentFetchWindow final : public QDialog {
  Q_OBJECT

 public:
  // Runs the fetch of `key` through `service` behind the window (owned by `owner`) and returns
  // its outcome, kCancelled when the user gave up. With a fileName the document is written there
  // as it arrives (nothing is left there unless it came whole) and the outcome holds no bytes.
  static brivel::docservice::FetchedDocument Fetch(
      QWidget* owner, std::shared_ptr<brivel::docservice::DocumentService> service,
      const brivel::docservice::DocumentKey& key, const QString& text, const QString& fileName = QString());

 private:
  DocumentFetchWindow(QWidget* owner, const QString& text);

  QLabel* LblDocumento = nullptr;
  QPushButton* BtnCancelar = nullptr;
};
