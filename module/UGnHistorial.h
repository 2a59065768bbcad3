#pragma once
// "Historial del documento": every transfer of one file identifier, oldest first, as a timeline
// (time, return code, message, user), each entry with "Visualizar" and "Ir al registro". The
// window only tells the owner which entry was asked for.

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QLabel;
class QTableWidget;

struct HistoryEntry {
  int company = 0;
  int sequence = 0;  // RMT_LOGE
  std::int64_t ms = 0;
  int code = 0;
  QString message;
  QString user;
  // Filing data for "Visualizar"; hasKey false when a part is missing.
  bool hasKey = false;
  double radicado = 0;
  QString expediente;
  QString identificador;
  QString file;
};

class TFrmHistorial final : public QDialog {
  Q_OBJECT

 public:
  explicit TFrmHistorial(QWidget* owner);

  void Mostrar(const QString& guid, std::vector<HistoryEntry> entries);
  const std::vector<HistoryEntry>& Entradas() const { return FEntradas; }

  std::function<void(int entry)> OnVisualizar;
  std::function<void(int entry)> OnIrAlRegistro;

  QLabel* LblDocumento = nullptr;
  QTableWidget* TblHistorial = nullptr;

 private:
  std::vector<HistoryEntry> FEntradas;
};
