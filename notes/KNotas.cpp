/*
 * Opens the notes window on a click and shows by the button's picture whether notes exist for the
 * screen or for the dataset's current record. SetDataSet puts a Hook on the scroll and post events
 * and keeps the handlers found there; on each event RecordHook runs the kept handler and then
 * looks for notes under the record's key. With an empty FCampo the notes belong to the screen, and
 * the hooks merely pass the event on.
 */
#include "notes/KNotas.h"

#include <memory>

#include "controls/BitmapResources.h"
#include "notes/UNotas.h"
#include "platform/Application.h"
#include "platform/db/TField.h"
#include "rtl/DateTimeFormat.h"
#include "rtl/Exceptions.h"
#include "rtl/NumberFormat.h"

// Opening and looking up notes both use this text as the key, so a change of format here changes
// which notes a record finds. Callers test for null before calling.
QString NotesKeyText(const TField& field) {
  switch (field.DataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
      return QString::number(field.AsInteger());
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
      return rtl::FloatToStr(field.AsFloat());
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
      return rtl::DateTimeToStr(field.AsDateTime());
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
      return field.AsString();
    default:
      return {};
  }
}

TKNotas::TKNotas(QWidget* owner) : QToolButton(owner) {
  setObjectName(QStringLiteral("KNotas"));
  setAutoRaise(true);
  setFixedSize(28, 28);
  SetGlyph(QStringLiteral("NOTAS"));
  connect(this, &QToolButton::clicked, this, [this] { Application().Run([this] { Click(); }); });
}

// The record hook installed on a dataset; its type tells it apart from handlers of others.
struct TKNotas::Hook {
  TKNotas* button;
  bool afterPost;
  void operator()(TDataSet& ds) const {
    button->RecordHook(afterPost ? button->FAfterPost : button->FAfterScroll, ds);
  }
};

TKNotas::~TKNotas() {
  Unhook();
}

void TKNotas::Unhook() {
  // FDataSet is a QPointer and turns null when the dataset is destroyed, so there is nothing to
  // restore then.
  if (!FDataSet) return;
  const auto ours = [this](const TDataSetNotifyEvent& event) {
    const Hook* hook = event.target<Hook>();
    return hook && hook->button == this;
  };
  // The two events are tested separately: one can be restored while the other keeps a handler
  // installed later.
  if (ours(FDataSet->AfterScroll)) FDataSet->AfterScroll = std::move(FAfterScroll);
  if (ours(FDataSet->AfterPost)) FDataSet->AfterPost = std::move(FAfterPost);
  FAfterScroll = nullptr;
  FAfterPost = nullptr;
}

void TKNotas::SetGlyph(const QString& name) {
  glyph_ = name;
  setIcon(brivel::BitmapIcon(name));
  setIconSize(QSize(22, 22));
}

void TKNotas::SetHint(const QString& hint) {
  setToolTip(brivel::GetShortHint(hint));
  setStatusTip(brivel::GetLongHint(hint));
}

void TKNotas::SetDataSet(TDataSet* dataSet) {
  if (dataSet == FDataSet) return;
  // Must come before the assignment, since Unhook works on the dataset still held in FDataSet.
  Unhook();
  FDataSet = dataSet;
  if (!dataSet) return;
  // Saved before the hook goes in; the other way round the hook would be kept as its own
  // predecessor and call itself without end.
  FAfterScroll = dataSet->AfterScroll;
  dataSet->AfterScroll = Hook{this, false};
  FAfterPost = dataSet->AfterPost;
  dataSet->AfterPost = Hook{this, true};
}

bool TKNotas::ExistenNotas() {
  // This window only answers the question and is freed on return.
  auto window = std::make_unique<TFrmNotas>();
  return window->PExistenNotas(parent(), FServidor, FUsuario, FForma, QString(), QString(), QString());
}

void TKNotas::Click() {
  if (!FCampo.isEmpty() && !FDataSet)
    throw rtl::Exception(QStringLiteral("La propiedad DataSet no ha sido asiganda."));
  auto window = std::make_unique<TFrmNotas>(this->window());
  bool exist = false;
  if (FCampo.isEmpty()) {
    window->PGenerarNotas(parent(), FServidor, FUsuario, FForma, FTituloForma, QString(), QString(),
                          QString());
    // Asked after PGenerarNotas has returned, so the picture reflects what was done there.
    exist = window->PExistenNotas(parent(), FServidor, FUsuario, FForma, QString(), QString(), QString());
  } else {
    TField* field = FDataSet->FieldByName(FCampo);
    const QString title = field->DisplayLabel();
    // Taken once, so both calls below use the same key even if the dataset moves in between. A
    // null field still opens the window, with an empty key.
    const QString key = field->IsNull() ? QString() : NotesKeyText(*field);
    window->PGenerarNotas(parent(), FServidor, FUsuario, FForma, FTituloForma, FCampo, title, key);
    exist = window->PExistenNotas(parent(), FServidor, FUsuario, FForma, FCampo, key, key);
  }
  ShowExistence(exist);
}

void TKNotas::RecordHook(const TDataSetNotifyEvent& saved, TDataSet& dataSet) {
  // The earlier handler comes first and runs even when no key field is set.
  if (saved) saved(dataSet);
  if (FCampo.isEmpty()) return;
  TField* field = dataSet.FindField(FCampo);
  // Without a key there is nothing to look up, and the picture stays as it was.
  if (!field || field->IsNull()) return;
  const QString key = NotesKeyText(*field);
  auto window = std::make_unique<TFrmNotas>(this->window());
  ShowExistence(window->PExistenNotas(parent(), FServidor, FUsuario, FForma, FCampo, key, key));
}
