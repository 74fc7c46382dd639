// Placeholder: replaced as the unit is written.
#include "platform/UText.h"
