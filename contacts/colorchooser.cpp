// The colour chooser's table (see colorchooser.h).
#include "contacts/colorchooser.h"

ColorChooser ColorChooserCalls;
