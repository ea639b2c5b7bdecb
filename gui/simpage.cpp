#include "gui/simpage.h"
