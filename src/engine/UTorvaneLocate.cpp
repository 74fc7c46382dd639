// Placeholder: replaced as the unit is written.
#include "engine/UTorvaneLocate.h"
