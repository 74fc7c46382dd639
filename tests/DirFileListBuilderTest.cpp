/*
 * Runs Build on real temporary folders and checks that it appends one level's folder and file
 * names to the caller's two lists, returns false for a missing folder and dies on a null list.
 */
#include <gtest/gtest.h>

#include "engine/UDirFileListBuilder.h"
#include "support/UTempFolder.h"

namespace tarnwick {
namespace {

using test::TTempFolder;

TEST(DirFileListBuilderTest, AppendsFoldersAndFilesOfOneLevel) {
  TTempFolder temp;
  temp.WriteFile("UserMODs/MyMod.vxu");
  temp.WriteFile("UserMODs/readme.txt");
  temp.WriteFile("UserMODs/Pack/Inner.pak");  // below the folder listed: never seen
  temp.MakeFolder("UserMODs/GameMechanics");

  // The entry already present would be lost if Build cleared its output.
  TStringList dirs = {"kept"};
  TStringList files;
  EXPECT_TRUE(TDirFileListBuilder::Build(temp.PathOf("UserMODs"), &dirs, &files));
  // Bare names, without the path; GameMechanics precedes Pack although Pack was created first.
  EXPECT_EQ(dirs, (TStringList{"kept", "GameMechanics", "Pack"}));
  EXPECT_EQ(files, (TStringList{"MyMod.vxu", "readme.txt"}));

  // A second listing appends again; nothing is cleared.
  EXPECT_TRUE(TDirFileListBuilder::Build(temp.PathOf("UserMODs/Pack"), &dirs, &files));
  // Pack has no subfolders, so the count stays 3.
  EXPECT_EQ(dirs.size(), 3u);
  EXPECT_EQ(files, (TStringList{"MyMod.vxu", "readme.txt", "Inner.pak"}));
}

TEST(DirFileListBuilderTest, MissingFolderGivesFalseAndNoNames) {
  TTempFolder temp;
  TStringList dirs;
  TStringList files;
  EXPECT_FALSE(TDirFileListBuilder::Build(temp.PathOf("Maps"), &dirs, &files));
  EXPECT_TRUE(dirs.empty());
  EXPECT_TRUE(files.empty());
}

TEST(DirFileListBuilderDeathTest, MissingListFailsAnAssertion) {
  TTempFolder temp;
  TStringList list;
  // The death message on stderr must contain this text, so dying for another reason fails the
  // test.
  EXPECT_DEATH(TDirFileListBuilder::Build(temp.Path(), nullptr, &list), "UDirFileListBuilder");
  EXPECT_DEATH(TDirFileListBuilder::Build(temp.Path(), &list, nullptr), "UDirFileListBuilder");
}

}  // namespace
}  // namespace tarnwick
