#include "framework/UCliAncestro.h"

TFrmCliAncestro::TFrmCliAncestro(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FrmCliAncestro"));
}

TFrmCliAncestro::~TFrmCliAncestro() = default;
