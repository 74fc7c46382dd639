// Placeholder: replaced as the unit is written.
#include "platform/UFileSystem.h"
