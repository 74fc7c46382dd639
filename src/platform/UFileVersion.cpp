// Placeholder: replaced as the unit is written.
#include "platform/UFileVersion.h"
