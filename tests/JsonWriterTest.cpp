#include <gtest/gtest.h>

#include <string>

#include "engine/UJsonWriter.h"
#include "support/UJsonCheck.h"

namespace tarnwick::test {
namespace {

TEST(JsonWriter, WritesWhatAParserReadsBackForAnyBytes) {
  const struct {
    const char* Name;
    std::string Text;
    const char* Canonical;  // as Python writes the string back, ASCII only
  } cases[] = {
      {"plain", "C:/Games/Torvane", R"("C:/Games/Torvane")"},
      {"quotes and backslashes", "a\"b\\c", R"("a\"b\\c")"},
      {"control characters", std::string("\x01\b\t\n\f\r\x1f\x7f", 8),
       R"("\u0001\b\t\n\f\r\u001f\u007f")"},
      {"NUL", std::string("a\0b", 3), R"("a\u0000b")"},
      {"Cyrillic and beyond the BMP", "Игра \xF0\x9F\x98\x80",
       R"("\u0418\u0433\u0440\u0430 \ud83d\ude00")"},
      {"bytes that are no UTF-8", "caf\xe9 \xff\xfe", R"("caf\ufffd \ufffd\ufffd")"},
      {"a cut sequence", "\xD0", R"("\ufffd")"},
      {"an overlong slash", "\xC0\xAF", R"("\ufffd\ufffd")"},
      {"an encoded surrogate", "\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"a stray continuation byte", "a\x80z", R"("a\ufffdz")"},
  };
  // One document for all cases: the parser is started once.
  std::string json;
  TJsonWriter writer(json);
  std::string expected = "[";
  writer.BeginArray();
  for (const auto& c : cases) {
    writer.BeginObject();
    writer.Key(c.Text);
    writer.String(c.Text);
    writer.EndObject();
    expected +=
        (expected.size() > 1 ? ",{" : "{") + std::string(c.Canonical) + ":" + c.Canonical + "}";
  }
  writer.EndArray();
  expected += "]";
  std::string error;
  const std::optional<std::string> canonical = CanonicalJson(json, &error);
  ASSERT_TRUE(canonical) << json << "\n" << error;
  EXPECT_EQ(*canonical, expected);
}

// A document shown on a terminal must not act on it: every control, C1 and DEL included,
// is written as an escape, while other characters beyond ASCII stay as they are.
TEST(JsonWriter, WritesEveryControlCharacterAsAnEscape) {
  std::string json;
  TJsonWriter writer(json);
  writer.String("a\x1b[2J\x7f\xc2\x85\xc2\x9b\xc2\x9f\xc2\xa0\xd0\x98z");
  EXPECT_EQ(json, R"("a\u001b[2J\u007f\u0085\u009b\u009f)"
                  "\xc2\xa0\xd0\x98"
                  R"(z")");
}

// Plain stretches are passed over eight bytes at a time: a byte that needs a look must be
// seen in every place of such a word and of the bytes after the last whole one, including
// the bytes just beside each range that needs one.
TEST(JsonWriter, EscapesAByteWhereverItLiesInALongString) {
  const struct {
    std::string Byte;
    std::string Written;
  } cases[] = {
      {"\"", "\\\""},
      {"\\", "\\\\"},
      {"!", "!"},
      {"#", "#"},
      {"[", "["},
      {"]", "]"},
      {std::string(1, '\0'), "\\u0000"},
      {"\x1f", "\\u001f"},
      {" ", " "},
      {"~", "~"},
      {"\x7f", "\\u007f"},
      {"\xff", "\xEF\xBF\xBD"},
      {"\xd0\x98", "\xd0\x98"},
      {"\xc2\x85", "\\u0085"},
  };
  for (const auto& c : cases) {
    for (std::size_t before = 0; before < 20; ++before) {
      for (const std::size_t after : {0, 1, 7, 8, 9}) {
        const std::string text = std::string(before, 'a') + c.Byte + std::string(after, 'z');
        std::string json;
        TJsonWriter writer(json);
        writer.String(text);
        // Built by appending: g++ 12's optimiser warns falsely of `"\"" + std::string`.
        std::string expected(1, '"');
        expected.append(before, 'a').append(c.Written).append(after, 'z').push_back('"');
        EXPECT_EQ(json, expected) << testing::PrintToString(text);
      }
    }
  }
}

TEST(JsonWriter, NestsObjectsAndArraysWithIndentation) {
  std::string json;
  TJsonWriter writer(json);
  writer.BeginObject();
  writer.Key("n");
  writer.Number(18446744073709551615u);
  writer.Key("list");
  writer.BeginArray();
  writer.Bool(true);
  writer.Null();
  writer.BeginObject();
  writer.EndObject();
  writer.BeginArray();
  writer.EndArray();
  writer.EndArray();
  writer.Key("b");
  writer.Bool(false);
  writer.EndObject();
  EXPECT_EQ(json,
            "{\n  \"n\": 18446744073709551615,\n  \"list\": [\n    true,\n    null,\n    {},\n"
            "    []\n  ],\n  \"b\": false\n}");
  EXPECT_EQ(CanonicalJson(json),
            R"({"n":18446744073709551615,"list":[true,null,{},[]],"b":false})");
}

TEST(Base64, EncodesEveryRemainder) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xff\xfe\x00", 3), "//4A"},
  };
  for (const auto& [bytes, encoded] : cases) {
    EXPECT_EQ(Base64(bytes), encoded) << bytes;
  }
}

}  // namespace
}  // namespace tarnwick::test
