#pragma once
// Data-aware multi-line text: the field's text, written when the control loses the focus or the
// dataset posts.

#include <QPlainTextEdit>

#include "platform/dbctrls/DataAwareControl.h"

class TDBMemo : public brivel::dbctrls::DataAwareControl<QPlainTextEdit> {
 public:
  explicit TDBMemo(QWidget* parent = nullptr);
};
