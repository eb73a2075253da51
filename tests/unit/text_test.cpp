/*
 * Tests the desktop::text helpers by their results. InStr is a one-based search that returns 0
 * when nothing is found. Equals is an exact comparison. Split keeps every empty piece. Val reads
 * the number at the start of a string. Decode followed by Encode must give back the original
 * bytes.
 */
#include "desktop/Text.h"

#include <gtest/gtest.h>

using namespace desktop::text;

namespace {

TEST(Text, InStrIsOneBasedAndZeroWhenMissing) {
  EXPECT_EQ(InStr("abcabc", "c"), 3);
  EXPECT_EQ(InStr("abcabc", "c", 4), 6);
  EXPECT_EQ(InStr("abc", "x"), 0);
  // The search ignores case, so ".exe" is found in "ABC.EXE" at its fourth character.
  EXPECT_EQ(InStr("ABC.EXE", ".exe"), 4);
}

TEST(Text, EqualityIsExact) {
  EXPECT_TRUE(Equals("Secret", "Secret"));
  EXPECT_TRUE(Equals("", ""));
  EXPECT_FALSE(Equals("Secret", "secret"));
  EXPECT_FALSE(Equals("Secret", "Secret "));
  EXPECT_FALSE(Equals(QString::fromUtf8("\u00c9t\u00e9"), QString::fromUtf8("\u00e9t\u00e9")));
}

TEST(Text, SplitKeepsEmptyPieces) {
  EXPECT_EQ(Split("a::b:", ":"), QStringList({"a", "", "b", ""}));
  EXPECT_EQ(Split("abc", ":"), QStringList({"abc"}));
  EXPECT_EQ(Split("", ":"), QStringList({""}));
}

TEST(Text, NumberAtTheStart) {
  const struct {
    const char* text;
    double value;
  } cases[] = {{"3.5", 3.5}, {"3.1", 3.1}, {"10.", 10.0}, {"200.5", 200.5}, {"-5", -5}, {" 7", 7},
               {"12px", 12},  {"abc", 0},   {"", 0},       {".5", 0.5},     {"-", 0},   {"1e3", 1000},
               {"1e", 1},     {"+4", 4},    {"1e999", 0}};
  // Val skips leading blanks and reads only the longest number at the start: "12px" gives 12, "1e"
  // stops before the bare exponent, and "1e999", which is out of range, gives 0.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(Val(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(Text, FileBytesSurviveDecodeAndEncode) {
  const QByteArray samples[] = {
      "plain ascii",
      "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",  // valid UTF-8, up to four bytes
      "latin1 caf\xe9 and \xff\xfe",                // invalid bytes
      "cut \xe2\x82",                               // a sequence cut short
      "\xed\xa0\x80 encoded surrogate",             // not valid UTF-8
      QByteArray("nul \0 inside", 12),
  };
  for (const QByteArray& bytes : samples) {
    // Every sample must come back byte for byte, including invalid UTF-8 and an embedded NUL, so
    // Decode cannot replace bad bytes with a substitute character.
    EXPECT_EQ(Encode(Decode(bytes)), bytes) << bytes.toHex().constData();
  }
  EXPECT_EQ(Decode("caf\xc3\xa9"), QString::fromUtf8("caf\xc3\xa9"));
}

}  // namespace
