#pragma once
// Base of the data-aware widgets: a Qt widget with a field data link (FieldControl) and the
// accessors every such control offers. A pending value is written when the widget loses the focus.

#include <QFocusEvent>
#include <QWidget>
#include <functional>
#include <utility>

#include "platform/dbctrls/FieldControl.h"

namespace brivel::dbctrls {

template <class Widget>
class DataAwareControl : public Widget {
 public:
  FieldControl& Data() { return data_; }
  void SetDataSource(TDataSource* source) { data_.SetDataSource(source); }
  void SetDataField(const QString& name) { data_.SetDataField(name); }
  TField* Field() const { return data_.Field(); }

 protected:
  // show and write as FieldControl takes them; they run only once the widget is built.
  DataAwareControl(QWidget* parent, std::function<void(TField*)> show, std::function<void(TField&)> write)
      : Widget(parent), data_(std::move(show), std::move(write)) {}

  void focusOutEvent(QFocusEvent* event) override {
    data_.Commit();
    Widget::focusOutEvent(event);
  }

  FieldControl data_;
};

}  // namespace brivel::dbctrls
