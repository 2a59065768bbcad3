#pragma once
// TDBCmbCodigoBox: a data-aware combo box that shows the text whose code (entry of Codigos at the
// same position) is the field's value, and writes the code of the chosen text back into the field.
// TPaintControl paints the combo's contents on its own when the combo is drawn as a copy (a grid
// cell painter, a print-out) rather than as a live widget.

#include <QComboBox>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <memory>

class TDataSource;
class TField;
class TFieldDataLink;
class QPainter;

class TPaintControl final {
 public:
  TPaintControl(QComboBox& owner, QString className) : owner_(owner), className_(std::move(className)) {}
  const QString& ClassName() const { return className_; }
  // Draws the owner's current text and frame into `rect` of `painter`.
  void Paint(QPainter& painter, const QRect& rect) const;
  // The owner drawn into a pixmap of its size.
  QPixmap Grab() const;

 private:
  QComboBox& owner_;
  QString className_;
};

class TDBCmbCodigoBox : public QComboBox {
  Q_OBJECT

 public:
  explicit TDBCmbCodigoBox(QWidget* owner = nullptr);
  ~TDBCmbCodigoBox() override;

  QString DataField() const;
  void SetDataField(const QString& value);
  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* value);
  bool ReadOnly() const;
  void SetReadOnly(bool value);
  TField* Field() const;

  const QStringList& Codigos() const { return FCodigos; }
  // Both copy and then show the field's value again.
  void SetCodigos(const QStringList& value);
  void SetItems(const QStringList& value);
  // Simple style is a plain editable combo; refused ("Valor no asignado") while the data source is
  // fixed by a container that paints copies of the combo.
  void SetStyle(bool simple);
  bool DataSourceFixed = false;

  // The code of the current selection; empty without one.
  QString CodigoSeleccion() const;
  TFieldDataLink& DataLink() const { return *FDataLink; }
  TPaintControl& PaintControl() const { return *FPaintControl; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void showPopup() override;

 private:
  void DataChange();
  void UpdateData();
  void EditingChange();
  void Changed();

  std::unique_ptr<TFieldDataLink> FDataLink;
  std::unique_ptr<TPaintControl> FPaintControl;
  QStringList FCodigos;
  bool FUpdating = false;
};
