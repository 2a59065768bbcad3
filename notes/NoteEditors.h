#pragma once
// The data-aware controls of the notes window: each shows one field of the current record and
// writes what the user enters back into it, putting the dataset into editing through the data
// source (AutoEdit) as the user starts to change the value.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

#include "controls/KsCmCod.h"

class TDataSource;
class TDataSet;
class TField;
class TFieldDataLink;
class QRadioButton;

namespace brivel::notes {

// The link of one control to one field: `show` puts the field (nullptr while there is none) into
// the control, `read` gives the value to store (an invalid QVariant stores null).
class FieldBinding final {
 public:
  FieldBinding(std::function<void(TField*)> show, std::function<QVariant()> read);
  ~FieldBinding();

  void Bind(TDataSource* source, const QString& fieldName);
  TField* Field() const;
  // The user started changing the value: true when the record is (now) being edited.
  bool BeginChange();
  // The control holds a new value; `now` writes it at once, otherwise at the post.
  void Changed(bool now);
  // Writes a pending value now.
  void Commit();

 private:
  std::unique_ptr<TFieldDataLink> link_;
  std::function<void(TField*)> show_;
  std::function<QVariant()> read_;
  bool showing_ = false;
  bool changing_ = false;
};

// A line edit on a text, number or date field.
class TDBEdit final : public QLineEdit {
  Q_OBJECT
 public:
  explicit TDBEdit(QWidget* parent = nullptr);
  void Bind(TDataSource* source, const QString& fieldName) { binding_.Bind(source, fieldName); }
  TField* Field() const { return binding_.Field(); }

 private:
  FieldBinding binding_;
};

// A memo on a long text field.
class TDBMemo final : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TDBMemo(QWidget* parent = nullptr);
  void Bind(TDataSource* source, const QString& fieldName) { binding_.Bind(source, fieldName); }

 protected:
  void focusOutEvent(QFocusEvent* event) override;

 private:
  FieldBinding binding_;
};

// A check box whose states stand for two texts ("S" checked, "N" unchecked); a click stores the
// new value at once, so the field's change rules run as the box changes.
class TDBCheckBox final : public QCheckBox {
  Q_OBJECT
 public:
  explicit TDBCheckBox(const QString& caption, QWidget* parent = nullptr);
  void Bind(TDataSource* source, const QString& fieldName) { binding_.Bind(source, fieldName); }
  QString ValueChecked = QStringLiteral("S");
  QString ValueUnchecked = QStringLiteral("N");

 signals:
  // After a click by the user has been stored in the field.
  void UserClicked();

 private:
  FieldBinding binding_;
};

// A group of radio buttons, one per value.
class TDBRadioGroup final : public QGroupBox {
  Q_OBJECT
 public:
  TDBRadioGroup(const QString& caption, const QStringList& items, const QStringList& values,
                QWidget* parent = nullptr);
  void Bind(TDataSource* source, const QString& fieldName) { binding_.Bind(source, fieldName); }
  QRadioButton* Button(int index) const;
  // Index of the checked button, -1 when none.
  int ItemIndex() const;

 private:
  QStringList values_;
  QList<QRadioButton*> buttons_;
  FieldBinding binding_;
};

// A code combo on a field that holds the code of the chosen item.
class TDBCodeCombo final : public TKsCmbCodigo {
  Q_OBJECT
 public:
  explicit TDBCodeCombo(QWidget* parent = nullptr);
  void Bind(TDataSource* source, const QString& fieldName) { binding_.Bind(source, fieldName); }

 private:
  FieldBinding binding_;
};

// A drop-down on a field that lists the rows of another dataset: the text of `listFields`
// (";"-separated) is shown, the value of `keyField` is stored.
class TDBLookupCombo final : public QComboBox {
  Q_OBJECT
 public:
  explicit TDBLookupCombo(QWidget* parent = nullptr);
  void Bind(TDataSource* source, const QString& fieldName) { binding_.Bind(source, fieldName); }
  // Fills the list from the rows of `list` (the dataset is walked from the first row).
  void FillFrom(TDataSet& list, const QString& keyField, const QString& listFields);
  int DropDownWidth = 0;

 protected:
  void showPopup() override;

 private:
  void ShowValue(TField* field);
  FieldBinding binding_;
};

}  // namespace brivel::notes
