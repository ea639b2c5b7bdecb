/*
 * Maps each typed value to one of eight type icons and loads those icons from a resource compiled
 * into the library. The order of the icon names matches the TTypeIcon enum, so an enum value can
 * be used directly as an index into the list that loadTypeIcons fills.
 */
#include "core/widgets/typeicons.h"

#include "core/typeval.h"

#include <array>

// The resource lives in a static library, so it is registered by hand before first use.
static void initTypeIconResource() { Q_INIT_RESOURCE(typeicons); }

namespace vdn {

namespace {
// The order must match TTypeIcon; kIconNames[tiREAL] is "REAL".
constexpr std::array<const char*, TYPE_ICON_COUNT> kIconNames = {
    "INT", "LOGICAL", "REAL", "STRING", "ARRAY", "RECORD", "EVENT", "SEQEVENT"};
}  // namespace

QString typeIconName(int index) {
  if (index < 0 || index >= TYPE_ICON_COUNT) return {};
  return QString::fromLatin1(kIconNames[static_cast<std::size_t>(index)]);
}

void loadTypeIcons(QList<QIcon>& imageList) {
  // The local static runs the registration once, on the first call, and C++ makes that first run
  // happen only once across threads.
  static const bool registered = (initTypeIconResource(), true);
  (void)registered;
  // The list is emptied first, so the icons always start at index 0.
  imageList.clear();
  for (const char* name : kIconNames)
    imageList.append(QIcon(QStringLiteral(":/typeicons/") + QString::fromLatin1(name)));
}

int typeIconIndex(const TTypedValue& value) {
  // Arrays and records are checked before the base type, so their icon does not depend on the type
  // of their elements.
  if (value.isArray()) return tiARRAY;
  if (value.isRecord()) return tiRECORD;
  switch (value.baseType()) {
    case btyInt1:
    case btyInt2:
    case btyInt4:
    case btyInt8:
      return tiINT;
    case btyString:
    case btyWString:
      return tiSTRING;
    case btyBool:
      return tiLOGICAL;
    case btySingle:
    case btyDouble:
      return tiREAL;
    default:
      // Any base type not listed above falls back to the INT icon.
      return tiINT;
  }
}

}  // namespace vdn
