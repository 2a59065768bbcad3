#pragma once
// SDataSource: the data source of the framework's screens.

#include "platform/db/TDataSource.h"

class SDataSource : public TDataSource {
 public:
  explicit SDataSource(QObject* owner = nullptr) : TDataSource(owner) {}
  // Kept for the screens that call it; it changes nothing.
  void UpdateComponentRequiredColor() {}
};
