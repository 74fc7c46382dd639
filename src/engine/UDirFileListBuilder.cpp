#include "engine/UDirFileListBuilder.h"

#include <cstdio>
#include <cstdlib>

#include "platform/UFileSystem.h"
#include "platform/UReadOnlyFile.h"

namespace tarnwick {

namespace {

// A missing list is a bug in the caller, never bad input: stop here with the place named,
// in release builds too, rather than write through a null pointer.
void RequireLists(const TStringList* dirList, const TStringList* fileList) {
  if (dirList == nullptr || fileList == nullptr) {
    std::fprintf(stderr, "%s:%d: assertion failed: TDirFileListBuilder::Build needs both lists\n",
                 __FILE__, __LINE__);
    std::abort();
  }
}

}  // namespace

bool TDirFileListBuilder::Build(std::string_view dir, TStringList* dirList, TStringList* fileList) {
  RequireLists(dirList, fileList);
  return ListFolder(dir, *dirList, *fileList);
}

bool TDirFileListBuilder::Build(const TFolder& dir, TStringList* dirList, TStringList* fileList,
                                std::string* problem) {
  RequireLists(dirList, fileList);
  try {
    dir.List(*dirList, *fileList);
  } catch (const TFileError& error) {
    if (problem != nullptr) {
      *problem = error.what();
    }
    return false;
  }
  return true;
}

}  // namespace tarnwick
