#pragma once
// The data packet file of a client dataset: its fields, its rows and its change log, as XML.
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <DATAPACKET version="1">
//     <FIELDS>
//       <FIELD name="COD_EMPR" type="smallint" size="0" required="1" readonly="0" key="1"/>
//       ...                      (type: string fixedchar widestring smallint integer word largeint
//     </FIELDS>                   boolean float currency date time datetime memo blob)
//     <ROWS>
//       <ROW>                    one V per field, in field order
//         <V>12</V><V null="1"/><V enc="base64">...</V>
//       </ROW>
//       <ROW state="inserted" order="2">...</ROW>
//       <ROW state="modified" order="0"><ORIGINAL><V>..</V>...</ORIGINAL><V>..</V>...</ROW>
//       <ROW state="deleted" order="1" index="7"><V>..</V>...</ROW>   (values as fetched; not shown)
//     </ROWS>
//   </DATAPACKET>
//
// Values: integers in decimal; float and currency with up to 17 significant digits and "." as
// decimal point; boolean "1"/"0"; date "yyyy-MM-dd"; time "hh:mm:ss.zzz"; date-time
// "yyyy-MM-ddThh:mm:ss.zzz" (civil, no zone); texts as written, or base64 of their UTF-8 with
// enc="base64" when they hold characters XML cannot carry; blobs always base64. Rows of state
// modified and deleted, and the inserted ones, rebuild the change log on loading, in the order
// the changes were made ("order", optional: without it the file's order).

#include <QString>
#include <vector>

#include "platform/db/ChangeLog.h"
#include "platform/db/RowStore.h"
#include "platform/db/TFields.h"

namespace brivel::db {

struct DataPacket {
  std::vector<TFieldDef> fields;
  RowStore rows;
  std::vector<Change> changes;  // ids and rows refer to `rows`
};

// Writes through a temporary file, so a failure never leaves half a file. Raises rtl::EInOutError.
void WriteDataPacket(const QString& fileName, const std::vector<TFieldDef>& fields, const RowStore& rows,
                     const ChangeLog& log);
// Raises rtl::EInOutError when the file cannot be read or is not a data packet.
DataPacket ReadDataPacket(const QString& fileName);

}  // namespace brivel::db
