// Windows: nothing is set; the check's heap stays as the system sets it up.
#include "platform/UProcessHeap.h"

namespace tarnwick {

void KeepFreedMemoryForReuse() {}

}  // namespace tarnwick
