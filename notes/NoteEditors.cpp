#include "notes/NoteEditors.h"

#include <QAbstractItemView>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/db/TDataLink.h"
#include "platform/db/TDataSet.h"
#include "platform/db/TField.h"

namespace brivel::notes {

namespace {
QVariant TextValue(const QString& text) {
  if (text.isEmpty()) return {};
  return text;
}
}  // namespace

FieldBinding::FieldBinding(std::function<void(TField*)> show, std::function<QVariant()> read)
    : link_(std::make_unique<TFieldDataLink>()), show_(std::move(show)), read_(std::move(read)) {
  link_->OnDataChange = [this] {
    // Entering edit state must not put the old value over what the user is entering.
    if (changing_) return;
    showing_ = true;
    show_(link_->Field());
    showing_ = false;
  };
  link_->OnUpdateData = [this] {
    TField* field = link_->Field();
    if (!field) return;
    const QVariant value = read_();
    if (value.isValid())
      field->SetValue(value);
    else if (!field->IsNull())
      field->Clear();
  };
}

FieldBinding::~FieldBinding() = default;

void FieldBinding::Bind(TDataSource* source, const QString& fieldName) {
  link_->SetDataSource(source);
  link_->SetFieldName(fieldName);
  show_(link_->Field());
}

TField* FieldBinding::Field() const {
  return link_->Field();
}

bool FieldBinding::BeginChange() {
  if (showing_ || !link_->Field() || !link_->CanModify()) return false;
  if (link_->Editing()) return true;
  changing_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{changing_};
  return link_->Edit();
}

void FieldBinding::Changed(bool now) {
  if (showing_) return;
  if (!BeginChange()) {
    link_->Reset();
    return;
  }
  link_->Modified();
  if (now) Commit();
}

void FieldBinding::Commit() {
  if (link_->IsModified() && link_->Editing()) link_->UpdateRecord();
}

TDBEdit::TDBEdit(QWidget* parent)
    : QLineEdit(parent),
      binding_([this](TField* f) { setText(f && !f->IsNull() ? f->DisplayText() : QString()); },
               [this] { return TextValue(text()); }) {
  connect(this, &QLineEdit::textEdited, this, [this] { binding_.Changed(false); });
  connect(this, &QLineEdit::editingFinished, this, [this] { binding_.Commit(); });
}

TDBMemo::TDBMemo(QWidget* parent)
    : QPlainTextEdit(parent),
      binding_([this](TField* f) { setPlainText(f && !f->IsNull() ? f->AsString() : QString()); },
               [this] { return TextValue(toPlainText()); }) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  connect(this, &QPlainTextEdit::textChanged, this, [this] { binding_.Changed(false); });
}

void TDBMemo::focusOutEvent(QFocusEvent* event) {
  binding_.Commit();
  QPlainTextEdit::focusOutEvent(event);
}

TDBCheckBox::TDBCheckBox(const QString& caption, QWidget* parent)
    : QCheckBox(caption, parent),
      binding_([this](TField* f) { setChecked(f && f->AsString() == ValueChecked); },
               [this] { return QVariant(isChecked() ? ValueChecked : ValueUnchecked); }) {
  connect(this, &QCheckBox::clicked, this, [this] {
    binding_.Changed(true);
    emit UserClicked();
  });
}

TDBRadioGroup::TDBRadioGroup(const QString& caption, const QStringList& items, const QStringList& values,
                             QWidget* parent)
    : QGroupBox(caption, parent),
      values_(values),
      binding_(
          [this](TField* f) {
            const int index = f && !f->IsNull() ? values_.indexOf(f->AsString()) : -1;
            for (int i = 0; i < buttons_.size(); ++i) {
              buttons_[i]->setAutoExclusive(false);
              buttons_[i]->setChecked(i == index);
              buttons_[i]->setAutoExclusive(true);
            }
          },
          [this] {
            const int index = ItemIndex();
            return index < 0 ? QVariant() : QVariant(values_.value(index));
          }) {
  auto* layout = new QVBoxLayout(this);
  for (const QString& item : items) {
    auto* button = new QRadioButton(item, this);
    buttons_ << button;
    layout->addWidget(button);
    connect(button, &QRadioButton::clicked, this, [this] { binding_.Changed(true); });
  }
}

QRadioButton* TDBRadioGroup::Button(int index) const {
  return buttons_.value(index);
}

int TDBRadioGroup::ItemIndex() const {
  for (int i = 0; i < buttons_.size(); ++i)
    if (buttons_[i]->isChecked()) return i;
  return -1;
}

TDBCodeCombo::TDBCodeCombo(QWidget* parent)
    : TKsCmbCodigo(parent),
      binding_([this](TField* f) { setCurrentIndex(f && !f->IsNull() ? IndexOfCodigo(f->AsString()) : -1); },
               [this] { return TextValue(Codigo()); }) {
  connect(this, &QComboBox::activated, this, [this] { binding_.Changed(true); });
}

TDBLookupCombo::TDBLookupCombo(QWidget* parent)
    : QComboBox(parent),
      binding_([this](TField* f) { ShowValue(f); },
               [this] { return currentIndex() < 0 ? QVariant() : currentData(); }) {
  connect(this, &QComboBox::activated, this, [this] { binding_.Changed(true); });
}

void TDBLookupCombo::FillFrom(TDataSet& list, const QString& keyField, const QString& listFields) {
  clear();
  if (list.Active()) {
    const QStringList names = listFields.split(u';', Qt::SkipEmptyParts);
    TDisableControlsGuard guard(list);
    for (list.First(); !list.Eof(); list.Next()) {
      QStringList parts;
      for (const QString& name : names) parts << list.FieldByName(name)->AsString().trimmed();
      addItem(parts.join(QStringLiteral(" - ")), list.FieldByName(keyField)->AsString().trimmed());
    }
  }
  ShowValue(binding_.Field());
}

void TDBLookupCombo::ShowValue(TField* field) {
  setCurrentIndex(field && !field->IsNull() ? findData(field->AsString().trimmed()) : -1);
}

void TDBLookupCombo::showPopup() {
  if (DropDownWidth > 0) view()->setMinimumWidth(DropDownWidth);
  QComboBox::showPopup();
}

}  // namespace brivel::notes
