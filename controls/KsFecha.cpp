/*
 * Runs a date picker behind a button and stores the result. Click takes its starting text from the
 * bound field or FFecha, lets the calendar replace it, keeps it in FFecha, and then writes the
 * field if the dataset's state allows. OnClick comes last, also after a cancel, so it finds FFecha
 * already updated.
 */
#include "controls/KsFecha.h"

#include "controls/BitmapResources.h"
#include "controls/UDateInfo.h"
#include "platform/Application.h"
#include "platform/db/TDataLink.h"
#include "platform/db/TDataSet.h"
#include "platform/db/TDataSource.h"
#include "platform/db/TField.h"
#include "rtl/DateTimeFormat.h"
#include "rtl/FormatSettings.h"

namespace {
const QString kUnknown = QStringLiteral("Unknown");
}

TKsFecha::TKsFecha(QWidget* owner) : QToolButton(owner), FDataLink(std::make_unique<TFieldDataLink>()) {
  resize(28, 28);
  setAutoRaise(true);
  setIcon(brivel::BitmapIcon(QStringLiteral("Fecha")));
  connect(this, &QToolButton::clicked, this, [this] { Application().Run([this] { Click(); }); });
}

TKsFecha::~TKsFecha() = default;

QString TKsFecha::DatField() const {
  return FDataLink->FieldName();
}
void TKsFecha::SetDatField(const QString& value) {
  FDataLink->SetFieldName(value);
}
TDataSource* TKsFecha::DataSource() const {
  return FDataLink->DataSource();
}
void TKsFecha::SetDataSource(TDataSource* value) {
  FDataLink->SetDataSource(value);
  // Forget the source when it goes away.
  if (value)
    connect(value, &QObject::destroyed, this, [this, value] {
      if (FDataLink->DataSource() == value) FDataLink->SetDataSource(nullptr);
    });
}

void TKsFecha::Click() {
  rtl::FormatSettings& settings = rtl::ProcessFormatSettings();
  // The settings are held by reference, so a default set here outlives the click.
  if (settings.ShortDateFormat.trimmed().isEmpty()) settings.ShortDateFormat = QStringLiteral("dd/MM/yyyy");

  TField* field = DataSource() ? FDataLink->Field() : nullptr;
  QString fecha = (DataSource() ? (field ? field->DisplayText() : QString()) : FFecha).left(255);
  // A bound button without a field, an empty value and an earlier cancel all start from today.
  if (fecha.isEmpty() || fecha == kUnknown) fecha = rtl::DateToStr(rtl::Today());
  {
    const auto calendar = std::make_unique<TBrivelDate>(window());
    calendar->GetDate(fecha, 255);
  }
  FFecha = fecha;

  if (DataSource() && FFecha != kUnknown && field) {
    TDataSet* dataSet = FDataLink->DataSet();
    // With AutoEdit the link may open an edit; without it only a dataset already inserting takes
    // the date, though FFecha keeps it either way.
    const bool writable =
        DataSource()->AutoEdit ? FDataLink->Edit() : dataSet && dataSet->State() == TDataSetState::dsInsert;
    if (writable) field->SetText(FFecha);
  }
  if (OnClick) OnClick();
}
