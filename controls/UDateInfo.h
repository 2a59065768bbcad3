#pragma once
// TBrivelDate: the borderless calendar that date buttons open. GetDate shows it modally through the
// desktop services, starting on the given text (today when it does not read as a date).

#include <QDialog>
#include <QString>

class QCalendarWidget;
class QLabel;
class QPushButton;
class QToolButton;

class TBrivelDate : public QDialog {
  Q_OBJECT

 public:
  explicit TBrivelDate(QWidget* owner = nullptr);

  // On OK `fecha` becomes the chosen date in the process short-date format (cut to `capacity`);
  // on cancel it becomes "Unknown".
  void GetDate(QString& fecha, int capacity = 255);

  QLabel* Image2 = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QCalendarWidget* MnthClndrBrivel = nullptr;
  QPushButton* BtnAceptar = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void RoundCorners(int rx, int ry);
  QString FStartText;
};
