// The general factory of the library tree: item code to the object of the right class. Folders
// and the library root create their children through it. Each class is entered in the table in
// gfactory.cpp when it exists; until then its code makes nothing and its nodes are skipped.
#pragma once

#include "farmsystem/gobject.h"

#include <memory>
#include <string_view>

namespace vdn {

using TObjectMaker = std::unique_ptr<TSownfieldObject> (*)();

// The object for an item code: a folder of that code for 100 and above, the class of the code
// below 100, nullptr for a code whose class makes nothing (3 and 5).
// Codes 23, 26, 28, 30..99 and negative codes raise "Cannot create item: <name> in <caller>"
// (the code's number in place of a name for codes the name table does not cover).
std::unique_ptr<TSownfieldObject> createLibraryObject(int itemCode, std::string_view caller);

// Puts a maker in the table for a code 0..99 (nullptr: makes nothing) and returns the one it
// replaces. For tests that stand in classes of their own.
TObjectMaker setLibraryObjectMaker(int itemCode, TObjectMaker maker);

}  // namespace vdn
