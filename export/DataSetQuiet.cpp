/*
 * The constructor detaches the handlers and disables the controls, and the destructor puts them
 * back in a fixed order: the cursor moves first, while scroll handlers are still off and controls
 * still disabled, so the move stays as quiet as the export.
 */
#include "export/DataSetQuiet.h"

DataSetQuiet::DataSetQuiet(TDataSet& dataSet, bool detachCalcFields, Vuelta vuelta)
    : dataSet_(dataSet), calc_(detachCalcFields), vuelta_(vuelta) {
  // A closed or empty set leaves the bookmark null, and the destructor then has no row to return
  // to.
  if (dataSet_.Active() && !dataSet_.IsEmpty()) bookmark_ = dataSet_.GetBookmark();
  dataSet_.DisableControls();
  beforeScroll_ = std::move(dataSet_.BeforeScroll);
  afterScroll_ = std::move(dataSet_.AfterScroll);
  dataSet_.BeforeScroll = nullptr;
  dataSet_.AfterScroll = nullptr;
  if (calc_) {
    calcFields_ = std::move(dataSet_.OnCalcFields);
    dataSet_.OnCalcFields = nullptr;
  }
}

DataSetQuiet::~DataSetQuiet() {
  try {
    // This handler returns before the cursor moves, so it is in place for the row that becomes
    // current.
    if (calc_) dataSet_.OnCalcFields = std::move(calcFields_);
    if (dataSet_.Active()) {
      if (vuelta_ == Vuelta::AlPrimero)
        dataSet_.First();
      else if (!bookmark_.IsNull() && dataSet_.BookmarkValid(bookmark_))
        dataSet_.GotoBookmark(bookmark_);
    }
  } catch (...) {
    // The position is a courtesy; the handlers and controls below must come back regardless.
  }
  dataSet_.BeforeScroll = std::move(beforeScroll_);
  dataSet_.AfterScroll = std::move(afterScroll_);
  dataSet_.EnableControls();
}
