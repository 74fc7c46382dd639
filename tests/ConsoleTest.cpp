// What a console program writes to a terminal: names with control characters in them, made
// visible so that none can split a report line or act on the screen; and the output kept back
// and written in pieces, soon after each line only where a person watches.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/UConsole.h"

namespace tarnwick {
namespace {

TEST(Console, EscapingMakesEveryControlVisibleAndKeepsTheRest) {
  struct TCase {
    std::string_view FText;
    std::string_view FShown;
  };
  const TCase cases[] = {
      {"", ""},
      {"Ёлка € caf\xC3\xA9 \xF0\x9F\x98\x80", "Ёлка € caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"a\tb\nc\rd\x1B[2Ke\x7F", "a\\tb\\nc\\rd\\e[2Ke\\x7f"},
      {std::string_view("\0\x01\x1F", 3), "\\x00\\x01\\x1f"},
      {"\xC2\x85\xC2\x9B", "\\xc2\\x85\\xc2\\x9b"},  // C1 controls, both bytes shown
      {"\xC2\xA0", "\xC2\xA0"},                      // the no-break space is no control
      {"\x80\x9B", "\\x80\\x9b"},  // stray bytes a terminal could take for C1 controls
      {"\xA0\xE9t\xE9\xFF", "\xA0\xE9t\xE9\xFF"},  // other stray bytes are kept
      {"\xC0\x80", "\xC0\\x80"},                   // an overlong form is two stray bytes
      {"ok\xE2\x82", "ok\xE2\\x82"},               // cut short at the end
  };
  for (const TCase& test : cases) {
    EXPECT_EQ(EscapeControlCharacters(test.FText), test.FShown)
        << testing::PrintToString(test.FText);
  }
}

// A sink that records each piece handed to it, and can refuse them.
class TRecordingSink {
 public:
  TPacedWriter::TSink Sink() {
    return [this](std::string_view text) {
      const std::lock_guard lock(FMutex);
      FPieces.emplace_back(text);
      return !FRefuse;
    };
  }
  std::vector<std::string> Pieces() {
    const std::lock_guard lock(FMutex);
    return FPieces;
  }
  void Refuse() {
    const std::lock_guard lock(FMutex);
    FRefuse = true;
  }
  // Waits (up to a minute: a busy machine) until a piece has come; false when none did.
  bool AwaitPiece() {
    for (int i = 0; i < 6000 && Pieces().empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !Pieces().empty();
  }

 private:
  std::mutex FMutex;
  std::vector<std::string> FPieces;
  bool FRefuse = false;
};

std::string Joined(const std::vector<std::string>& pieces) {
  std::string all;
  for (const std::string& piece : pieces) {
    all += piece;
  }
  return all;
}

// Where nobody watches, nothing is written before a piece is full or the end, and then every
// text in order.
TEST(PacedWriter, UnwatchedOutputIsWrittenInFullPiecesAndAtTheEnd) {
  TRecordingSink sink;
  TPacedWriter writer(sink.Sink(), TPacedWriter::TPacing::pcAtEnd);
  std::string expected;
  const std::string line(99, 'x');
  for (int i = 0; i < 1000; ++i) {  // 100,000 bytes: one full piece, then the rest
    ASSERT_TRUE(writer.Write(line + "\n"));
    expected += line + "\n";
  }
  EXPECT_EQ(sink.Pieces().size(), 1u);
  EXPECT_GE(sink.Pieces()[0].size(), TPacedWriter::PieceSize);
  EXPECT_TRUE(writer.Flush());
  EXPECT_EQ(sink.Pieces().size(), 2u);
  EXPECT_EQ(Joined(sink.Pieces()), expected);
  EXPECT_TRUE(writer.Flush());  // nothing left: no empty piece
  EXPECT_EQ(sink.Pieces().size(), 2u);
  // A text larger than a piece (the JSON document) follows what was kept back, as it is.
  ASSERT_TRUE(writer.Write("kept\n"));
  const std::string document(TPacedWriter::PieceSize + 1, '{');
  ASSERT_TRUE(writer.Write(document));
  EXPECT_EQ(sink.Pieces().size(), 4u);
  EXPECT_EQ(sink.Pieces()[2], "kept\n");
  EXPECT_EQ(sink.Pieces()[3], document);
}

// Where a person watches, a line shows without waiting for the end or for more lines (the
// progress line of a long read), and the lines that follow at once go out together.
TEST(PacedWriter, WatchedOutputShowsALineWithoutWaitingForMore) {
  TRecordingSink sink;
  TPacedWriter writer(sink.Sink(), TPacedWriter::TPacing::pcPaced);
  ASSERT_TRUE(writer.Write(" . scanning a.pak\n"));
  ASSERT_TRUE(sink.AwaitPiece()) << "the line was kept back with nothing after it";
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(writer.Write("line\n"));
  }
  EXPECT_TRUE(writer.Finish());
  const std::vector<std::string> pieces = sink.Pieces();
  EXPECT_EQ(pieces.front(), " . scanning a.pak\n");
  EXPECT_LT(pieces.size(), 1001u);  // not one write per line
  std::string expected = " . scanning a.pak\n";
  for (int i = 0; i < 1000; ++i) {
    expected += "line\n";
  }
  EXPECT_EQ(Joined(pieces), expected);
}

// A piece that cannot be written fails the writes after it and the end, whichever thread
// wrote it.
TEST(PacedWriter, APieceThatCannotBeWrittenFailsWhatFollows) {
  for (const TPacedWriter::TPacing pacing :
       {TPacedWriter::TPacing::pcAtOnce, TPacedWriter::TPacing::pcPaced,
        TPacedWriter::TPacing::pcAtEnd}) {
    TRecordingSink sink;
    sink.Refuse();
    TPacedWriter writer(sink.Sink(), pacing);
    writer.Write("lost\n");
    if (pacing == TPacedWriter::TPacing::pcPaced) {
      ASSERT_TRUE(sink.AwaitPiece());
    }
    EXPECT_FALSE(writer.Flush());
    EXPECT_FALSE(writer.Write("more\n"));
    EXPECT_FALSE(writer.Finish());
  }
}

}  // namespace
}  // namespace tarnwick
