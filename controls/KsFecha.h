#pragma once
// TKsFecha: a date button. Clicking opens the calendar on the bound field's date (or on Fecha when
// unbound, today when there is none), keeps the choice in Fecha ("Unknown" after a cancel) and,
// when bound and the dataset may be edited, writes it into the field. OnClick runs afterwards.

#include <QString>
#include <QToolButton>
#include <functional>
#include <memory>

class TDataSource;
class TFieldDataLink;

class TKsFecha : public QToolButton {
  Q_OBJECT

 public:
  explicit TKsFecha(QWidget* owner = nullptr);
  ~TKsFecha() override;

  const QString& Fecha() const { return FFecha; }
  void SetFecha(const QString& value) { FFecha = value; }
  QString DatField() const;
  void SetDatField(const QString& value);
  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* value);

  // The button's own handler, run after the picker; it reads Fecha.
  std::function<void()> OnClick;

  void Click();

 private:
  QString FFecha;
  std::unique_ptr<TFieldDataLink> FDataLink;
};
