// Placeholder: replaced as the unit is written.
#include "engine/UDirFileListBuilder.h"
