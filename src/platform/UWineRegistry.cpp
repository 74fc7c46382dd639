// Placeholder: replaced as the unit is written.
#include "platform/URegistry.h"
