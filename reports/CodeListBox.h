#pragma once
// A multi-select list box that carries a hidden code beside each visible text: entry i of
// Codigos is the code of item i, and every change through this class keeps the two in step.

#include <QListWidget>
#include <QString>
#include <QStringList>

namespace brivel::reports {

class CodeListBox final : public QListWidget {
  Q_OBJECT

 public:
  explicit CodeListBox(QWidget* parent = nullptr);

  const QStringList& Codigos() const { return codigos_; }
  int Count() const { return count(); }
  QString Texto(int index) const;
  // Empty when out of range.
  QString CodigoAt(int index) const;
  bool Selected(int index) const;

  void AddItem(const QString& text, const QString& code);
  // REQUIRES: 0 <= index < Count().
  void Delete(int index);
  void Clear();

 private:
  QStringList codigos_;
};

}  // namespace brivel::reports
