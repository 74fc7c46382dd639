// Folder text as players paste it: the first line, the blanks and quotes around it dropped,
// but on a disk whose names may begin or end with them, only where the disk does not need
// them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/UFolderText.h"
#include "support/UTempFolder.h"

namespace tarnwick::test {
namespace {

TEST(FolderText, FirstLineAndBlanks) {
  EXPECT_EQ(FirstLine("C:\\first\r\nsecond"), "C:\\first");
  EXPECT_EQ(FirstLine("/first\nsecond"), "/first");
  EXPECT_EQ(FirstLine("\rsecond"), "");
  EXPECT_EQ(FirstLine("only"), "only");
  EXPECT_EQ(TrimBlanks(" \t a b \t "), "a b");
  EXPECT_EQ(TrimBlanks(" \t "), "");
  EXPECT_EQ(TrimBlanks(""), "");
}

// As Explorer's "Copy as path", a forum post or a chat gives a folder, whether it exists or
// not: the same folder every time.
TEST(FolderText, QuotesAndBlanksAroundTheFirstLineGo) {
  const TTempFolder place;
  const std::string folder = place.MakeFolder("Игры/My Torvane");
  const std::string missing = place.PathOf("Игры/Нет");
  for (const std::string& path : {folder, missing}) {
    for (const std::string& pasted :
         {path, "  " + path + " \t", "\"" + path + "\"", " \t\"" + path + "\"  ",
          "\"" + path + "\"\r\nsecond line", path + "\n", "\t" + path + "  \r\n\"other\""}) {
      SCOPED_TRACE(pasted);
      EXPECT_EQ(PastedPathText(pasted), path);
    }
  }
  // Only one pair of quotes, and only a pair.
  EXPECT_EQ(PastedPathText("\"\"" + missing + "\"\""), "\"" + missing + "\"");
  EXPECT_EQ(PastedPathText("\"" + missing), "\"" + missing);
  EXPECT_EQ(PastedPathText("\""), "\"");
  EXPECT_EQ(PastedPathText("\"\""), "");
  EXPECT_EQ(PastedPathText(" \t\r\nsecond"), "");
}

#ifndef _WIN32
// A Linux name may begin or end with a space or a quote: what the disk holds keeps them, and
// a folder without them still wins over one with them.
TEST(FolderText, BlanksAndQuotesStayWhereTheDiskNeedsThem) {
  const TTempFolder place;
  const TCurrentFolder current(place.Path());
  place.MakeFolder("Torvane ");
  place.MakeFolder(" lead");
  place.MakeFolder("\"quoted\"");
  place.MakeFolder("both");
  place.MakeFolder(" both ");
  struct TCase {
    std::string FPasted;
    std::string FPath;
  };
  const std::vector<TCase> cases = {
      {"Torvane ", "Torvane "}, {"Torvane \nsecond", "Torvane "}, {" lead", " lead"},
      {" lead  ", " lead"},     {"\"quoted\"", "\"quoted\""},     {"  \"quoted\" ", "\"quoted\""},
      {" both ", "both"},       {"\" both \"", " both "},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.FPasted);
    EXPECT_EQ(PastedPathText(test.FPasted), test.FPath);
  }
}
#endif

}  // namespace
}  // namespace tarnwick::test
