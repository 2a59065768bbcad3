#pragma once
// What the user is told about a document fetch that did not bring the document, for "Visualizar"
// and the preview pane alike.

#include <QString>

#include "docservice/DocumentService.h"

namespace brivel {

// The message of a fetch outcome other than kOk and kCancelled (empty for those two).
QString FetchFailureMessage(const docservice::FetchedDocument& document, const docservice::DocumentKey& key);

}  // namespace brivel
