// A checker whose report lines are kept for tests, and add-ons written in one call.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/UCheckReport.h"
#include "engine/UModChecker.h"
#include "platform/UFileSystem.h"
#include "support/UTempFolder.h"
#include "support/UZipWriter.h"

namespace tarnwick::test {

// A checker whose report lines are kept for inspection.
struct TRecordingChecker {
  explicit TRecordingChecker(const TFileSystem& files = SystemFileSystem()) : Checker(files) {
    Checker.SetEvents(&Report, false);
  }
  std::vector<std::string> Lines;
  TReportLines Report{[this](std::string_view line) { Lines.emplace_back(line); }, false};
  TModChecker Checker;
};

inline void WriteZip(const TTempFolder& folder, std::string_view relative,
                     std::initializer_list<std::string_view> names) {
  folder.WriteFile(relative, MakeZip(names));
}

}  // namespace tarnwick::test
