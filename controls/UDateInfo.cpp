/*
 * Builds a borderless calendar dialog and hands the chosen day back through the caller's string.
 * GetDate selects the starting day and blocks in ShowModal until the accept button, a day's
 * activation or the X button ends the dialog; the result code then decides what is written. The
 * widgets sit at fixed pixel positions that fit the 220 by 228 size, and the rounded window mask
 * is set again on each resize and show.
 */
#include "controls/UDateInfo.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QTextCharFormat>
#include <QToolButton>

#include "platform/DesktopServices.h"
#include "rtl/DateTimeFormat.h"

namespace {
// The number holds red in its lowest byte: 12287023 splits into red 47, green 124 and blue 187.
const QColor kTitleBackground =
    QColor::fromRgb(12287023 & 0xFF, (12287023 >> 8) & 0xFF, (12287023 >> 16) & 0xFF);
}

TBrivelDate::TBrivelDate(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("BrivelDate"));
  setWindowTitle(QStringLiteral("Brivel Calendario"));
  resize(220, 228);

  Image2 = new QLabel(this);
  Image2->setObjectName(QStringLiteral("Image2"));
  Image2->setGeometry(0, 0, 220, 228);
  Image2->setScaledContents(true);
  // A label does not fill its background by default; without this the Window colour set below
  // would not show.
  Image2->setAutoFillBackground(true);
  QPalette background = Image2->palette();
  background.setColor(QPalette::Window, kTitleBackground);
  Image2->setPalette(background);

  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setText(QStringLiteral("X"));
  SpeedButton1->setGeometry(198, 2, 20, 20);
  SpeedButton1->setAutoRaise(true);
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { done(brivel::mrCancel); });

  MnthClndrBrivel = new QCalendarWidget(this);
  MnthClndrBrivel->setObjectName(QStringLiteral("MnthClndrBrivel"));
  MnthClndrBrivel->setGeometry(8, 24, 204, 170);
  MnthClndrBrivel->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  QFont bold = MnthClndrBrivel->font();
  bold.setBold(true);
  MnthClndrBrivel->setFont(bold);
  // The calendar's own colours, not the style's.
  QPalette colours = MnthClndrBrivel->palette();
  colours.setColor(QPalette::Base, Qt::white);
  colours.setColor(QPalette::Text, palette().color(QPalette::WindowText));
  colours.setColor(QPalette::Highlight, kTitleBackground);
  colours.setColor(QPalette::HighlightedText, Qt::white);
  MnthClndrBrivel->setPalette(colours);
  QTextCharFormat header;
  header.setBackground(kTitleBackground);
  header.setForeground(Qt::white);
  MnthClndrBrivel->setHeaderTextFormat(header);
  // A double click or Enter on a day goes through the button, so both ways of accepting share one
  // path. BtnAceptar is read when the signal fires, so it may be created after this connection.
  connect(MnthClndrBrivel, &QCalendarWidget::activated, this, [this] { BtnAceptar->click(); });

  BtnAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
  BtnAceptar->setObjectName(QStringLiteral("BtnAceptar"));
  BtnAceptar->setGeometry(70, 198, 80, 24);
  BtnAceptar->setDefault(true);
  connect(BtnAceptar, &QPushButton::clicked, this, [this] { done(brivel::mrOk); });
}

void TBrivelDate::RoundCorners(int rx, int ry) {
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), rx, ry);
  setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void TBrivelDate::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  RoundCorners(width() / 10, height() / 10);
}

void TBrivelDate::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // This replaces the radii that resizeEvent derives from the size, 22 and 22 at 220 by 228, and
  // holds until the next resize.
  RoundCorners(17, 17);
}

void TBrivelDate::GetDate(QString& fecha, int capacity) {
  FStartText = fecha;
  QDate start;
  if (!rtl::TryStrToDate(FStartText, start)) start = rtl::Today();
  MnthClndrBrivel->setSelectedDate(start);
  // Any result other than mrOk overwrites the caller's text with "Unknown", so callers must test
  // for that word before reading the text as a date.
  if (brivel::Desktop().ShowModal(*this) == brivel::mrOk)
    fecha = rtl::DateToStr(MnthClndrBrivel->selectedDate()).left(capacity);
  else
    fecha = QStringLiteral("Unknown");
}
