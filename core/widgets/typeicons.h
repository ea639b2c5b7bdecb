// The eight icons every tree of typed values begins its image list with, and the rule that
// picks one for a value. Component icons follow them, from index COMPONENT_ICON_OFFSET on.
#pragma once

#include <QIcon>
#include <QList>
#include <QString>

namespace vdn {

class TTypedValue;

enum TTypeIcon : int {
  tiINT = 0,
  tiLOGICAL = 1,
  tiREAL = 2,
  tiSTRING = 3,
  tiARRAY = 4,
  tiRECORD = 5,
  tiEVENT = 6,
  tiSEQEVENT = 7,
};
inline constexpr int TYPE_ICON_COUNT = 8;
inline constexpr int COMPONENT_ICON_OFFSET = 8;

// Resource names in list order: "INT", "LOGICAL", ... "SEQEVENT".
QString typeIconName(int index);
// Empties the list and adds the eight icons in order.
void loadTypeIcons(QList<QIcon>& imageList);
// ARRAY for an array; else INT for the integer types, STRING for string and wide string,
// LOGICAL for boolean, REAL for single and double, RECORD for a record, INT for the rest.
// Events are the callers' choice.
int typeIconIndex(const TTypedValue& value);

}  // namespace vdn
