// Lists the names directly inside one folder, split into subfolders and other entries.
#pragma once

#include <string>
#include <string_view>

#include "engine/UTypes.h"
#include "platform/UFileSystem.h"

namespace tarnwick {

class TDirFileListBuilder {
 public:
  TDirFileListBuilder() = delete;

  // Appends the subfolder names of `dir` to `dirList` and all other names to `fileList`
  // (both must be given). True when the listing ran to its normal end; false when the folder
  // cannot be listed or the listing broke off (names gathered before the break stay).
  static bool Build(std::string_view dir, TStringList* dirList, TStringList* fileList);
  // The same for a folder already open; with `problem`, why the listing stopped when it did.
  static bool Build(const TFolder& dir, TStringList* dirList, TStringList* fileList,
                    std::string* problem = nullptr);
};

}  // namespace tarnwick
