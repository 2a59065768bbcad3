#pragma once
// TFrmCliAncestro: the ancestor of the framework's forms. The remote-function calls are added by
// the master-form work; for now it is the bare form every screen derives from.

#include <QWidget>

class TFrmCliAncestro : public QWidget {
  Q_OBJECT

 public:
  explicit TFrmCliAncestro(QWidget* parent = nullptr);
  ~TFrmCliAncestro() override;
};
