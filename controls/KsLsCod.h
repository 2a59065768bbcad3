#pragma once
// A list box that carries a hidden code beside each visible text: entry i of Codigos is the code of
// item i. Whoever fills the items and Codigos keeps them in step; the list does not check.

#include <QListWidget>
#include <QString>
#include <QStringList>

class TKsListCodigo : public QListWidget {
  Q_OBJECT

 public:
  explicit TKsListCodigo(QWidget* owner = nullptr);

  const QStringList& Codigos() const { return codigos_; }
  QStringList& Codigos() { return codigos_; }
  // Copies the list.
  void SetCodigos(const QStringList& codigos) { codigos_ = codigos; }

  // The code of item `index`; empty when out of range.
  QString CodigoAt(int index) const;
  // The code of the current item; empty without one.
  QString Codigo() const { return CodigoAt(currentRow()); }
  // Index of the first item whose code equals `code`, -1 when none.
  int IndexOfCodigo(const QString& code) const { return static_cast<int>(codigos_.indexOf(code)); }

  // Adds one text with its code.
  void AddItem(const QString& text, const QString& code);
  // Removes item `index` and its code.
  void DeleteItem(int index);
  // Empties both lists.
  void ClearItems();

 private:
  QStringList codigos_;
};
