// Which of the eight type icons a value gets, and that the icons are there.
#include "core/widgets/typeicons.h"

#include "core/initvalue.h"

#include <gtest/gtest.h>

using namespace vdn;

// Each type is parsed from XML and mapped to an icon. The array cases show the array test comes
// before the base kind. char and wchar count as integers, and wstring counts as a string.
TEST(TypeIcons, IndexByKindAndBaseType) {
  struct Case {
    const char* type;
    int icon;
  } cases[] = {
      {"<type kind=\"string\" array=\"T\"/>", tiARRAY},
      {"<type kind=\"double\" array=\"T\"/>", tiARRAY},
      {"<type kind=\"string\"/>", tiSTRING},
      {"<type kind=\"wstring\"/>", tiSTRING},
      {"<type kind=\"boolean\"/>", tiLOGICAL},
      {"<type><field name=\"a\" kind=\"double\"/></type>", tiRECORD},
      {"<type kind=\"char\"/>", tiINT},
      {"<type kind=\"wchar\"/>", tiINT},
      {"<type kind=\"integer1\"/>", tiINT},
      {"<type kind=\"integer8\"/>", tiINT},
      {"<type kind=\"single\"/>", tiREAL},
      {"<type kind=\"double\"/>", tiREAL},
  };
  for (const Case& c : cases) {
    // The second argument, the initial value text, is empty.
    TInitValue v(c.type, "");
    EXPECT_EQ(typeIconIndex(v), c.icon) << c.type;
  }
}

TEST(TypeIcons, EightIconsInOrder) {
  // The list starts with two entries. The size check shows that loadTypeIcons leaves exactly
  // TYPE_ICON_COUNT entries whatever the list held before.
  QList<QIcon> list{QIcon(), QIcon()};
  loadTypeIcons(list);
  ASSERT_EQ(list.size(), TYPE_ICON_COUNT);
  const char* names[] = {"INT",   "LOGICAL", "REAL",  "STRING",
                         "ARRAY", "RECORD",  "EVENT", "SEQEVENT"};
  for (int i = 0; i < TYPE_ICON_COUNT; ++i) {
    EXPECT_EQ(typeIconName(i), QString(names[i]));
    EXPECT_FALSE(list[i].pixmap(16, 16).isNull()) << names[i];
  }
  // Each icon is its own picture.
  for (int i = 1; i < TYPE_ICON_COUNT; ++i)
    EXPECT_NE(list[i].pixmap(16, 16).toImage(), list[i - 1].pixmap(16, 16).toImage()) << names[i];
  // An index one past the last icon yields an empty name.
  EXPECT_EQ(typeIconName(8), QString());
}
