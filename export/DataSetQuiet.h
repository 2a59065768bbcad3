#pragma once
// Keeps a data set quiet while an export walks its rows: linked controls disabled, the scroll
// handlers (and, when asked, the calculated-field handler) detached, and on the way out, also when
// an exception passes, everything put back and the row the user was on made current again.

#include "platform/db/TDataSet.h"

class DataSetQuiet final {
 public:
  enum class Vuelta { AlRegistro, AlPrimero };

  explicit DataSetQuiet(TDataSet& dataSet, bool detachCalcFields = false, Vuelta vuelta = Vuelta::AlRegistro);
  ~DataSetQuiet();
  DataSetQuiet(const DataSetQuiet&) = delete;
  DataSetQuiet& operator=(const DataSetQuiet&) = delete;

 private:
  TDataSet& dataSet_;
  bool calc_;
  Vuelta vuelta_;
  TBookmark bookmark_;
  TDataSetNotifyEvent beforeScroll_;
  TDataSetNotifyEvent afterScroll_;
  TDataSetNotifyEvent calcFields_;
};
