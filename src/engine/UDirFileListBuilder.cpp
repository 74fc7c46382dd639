#include "engine/UDirFileListBuilder.h"

#include <cstdio>
#include <cstdlib>

#include "platform/UFileSystem.h"

namespace tarnwick {

bool TDirFileListBuilder::Build(std::string_view dir, TStringList* dirList, TStringList* fileList) {
  // A missing list is a bug in the caller, never bad input: stop here with the place named,
  // in release builds too, rather than write through a null pointer.
  if (dirList == nullptr || fileList == nullptr) {
    std::fprintf(stderr, "%s:%d: assertion failed: TDirFileListBuilder::Build needs both lists\n",
                 __FILE__, __LINE__);
    std::abort();
  }
  return ListFolder(dir, *dirList, *fileList);
}

}  // namespace tarnwick
