#pragma once
// A combo box that carries a hidden code beside each visible text: entry i of Codigos is the code
// of item i. Whoever fills Items and Codigos keeps them in step; the combo does not check.

#include <QComboBox>
#include <QString>
#include <QStringList>

class TKsCmbCodigo : public QComboBox {
  Q_OBJECT

 public:
  explicit TKsCmbCodigo(QWidget* owner = nullptr);

  const QStringList& Codigos() const { return codigos_; }
  QStringList& Codigos() { return codigos_; }
  // Copies the list.
  void SetCodigos(const QStringList& codigos) { codigos_ = codigos; }

  // The code of the selected item; empty without a selection or when Codigos is shorter.
  QString Codigo() const;
  // The code of item `index`; empty when out of range.
  QString CodigoAt(int index) const;
  // Index of the first item whose code equals `code`, -1 when none.
  int IndexOfCodigo(const QString& code) const;

  // Adds one text with its code.
  void AddItem(const QString& text, const QString& code);
  // Empties both lists.
  void ClearItems();

 private:
  QStringList codigos_;
};
