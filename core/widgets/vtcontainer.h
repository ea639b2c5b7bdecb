// Trees of components, init values and output variables on Qt's model/view.
//
// A container fills one TVTTreeModel and gives it its meaning: the text of each column, which
// cells can be edited, and the check-box rules of the output trees (a parent follows its
// children, children follow a ticked parent). What they decide lives in the window-free rules
// (core/vtcontainerrules.h, core/vtoutputrules.h); each container shows what those return.
// This header gathers them.
#pragma once

#include "core/outvars.h"
#include "core/vtcontainerrules.h"
#include "core/vtoutputrules.h"
#include "core/widgets/vtchosenlist.h"
#include "core/widgets/vtcontainerbase.h"
#include "core/widgets/vtdbtree.h"
#include "core/widgets/vtinitstree.h"
#include "core/widgets/vtoutputcomptree.h"
#include "core/widgets/vtoutputstree.h"
#include "core/widgets/vttreemodel.h"

#include <unordered_map>  // what this header has always given its users
