// Placeholder: replaced as the unit is written.
#include "support/UZipWriter.h"
