#include "splitter/tools/serve_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using wire::Received;

std::vector<Received> readAll(const std::string& bytes) {
  wire::FrameReader reader;
  std::vector<Received> items;
  for (const char c : bytes) {
    Received item;
    if (reader.take(c, item)) items.push_back(item);
  }
  return items;
}

// The manual's worked example and the one computed in the notes.
TEST(ServeProtocol, BlockCheckOfTheWorkedExamples) {
  EXPECT_EQ(wire::blockCheck("\x01H15E\x17"), 0x1F);
  EXPECT_EQ(wire::blockCheck("\x01%4711E\x17"), 0x75);
}

TEST(ServeProtocol, BlockFrameWithAndWithoutItsOpenForms) {
  // "0 BEGIN PGM 1 MM": the check of STX..ETB is below 20h for this text.
  const std::string text = "0 BEGIN PGM 1 MM";
  const std::string plain = wire::blockFrame(text, wire::SendForm{false, false});
  ASSERT_EQ(plain.substr(0, plain.size() - 1), "\x02" + text + "\x17");
  const unsigned char check = static_cast<unsigned char>(plain.back());
  EXPECT_EQ(check, wire::blockCheck(plain.substr(0, plain.size() - 1)));
  const std::string padded = wire::blockFrame(text, wire::SendForm{false, true});
  if (check < 0x20) {
    EXPECT_EQ(padded.substr(0, padded.size() - 1), "\x02" + text + " \x17");
    EXPECT_GE(static_cast<unsigned char>(padded.back()), 0x20);
  } else {
    EXPECT_EQ(padded, plain);
  }
  const std::string crlf = wire::blockFrame(text, wire::SendForm{true, false});
  EXPECT_EQ(crlf.substr(0, crlf.size() - 1), "\x02" + text + "\r\n\x17");
  // Every frame sent reads back as the text it carries, the check right.
  for (const std::string& frame : {plain, padded, crlf}) {
    const std::vector<Received> items = readAll(frame);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].kind, Received::kBlock);
    EXPECT_TRUE(items[0].checked);
    EXPECT_EQ(items[0].text, text);
  }
}

TEST(ServeProtocol, SpaceBeforeEtbWhenTheCheckWouldBeAControlByte) {
  // Texts of every check value: each padded frame's check is printable.
  for (int i = 0; i < 200; ++i) {
    const std::string text = "L X+" + std::to_string(i);
    const std::string frame = wire::blockFrame(text, wire::SendForm{false, true});
    EXPECT_GE(static_cast<unsigned char>(frame.back()), 0x20) << text;
    const std::vector<Received> items = readAll(frame);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].text, text);
    EXPECT_TRUE(items[0].checked);
  }
}

TEST(ServeProtocol, ErrorHeadingIsCutTo32Characters) {
  const std::string frame = wire::errorHeadingFrame(std::string(40, 'X'), wire::SendForm{true, false});
  EXPECT_EQ(frame.substr(0, frame.size() - 1), "\x01" + std::string(32, 'X') + "\x17");
}

TEST(ServeProtocol, ReaderTakesSingleBytesFramesAndTheirForms) {
  const std::string heading = "\x01%4711E\x17\x75\x11";
  const std::vector<Received> items = readAll(std::string("\x06\x15") + heading + "\x04");
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].kind, Received::kAck);
  EXPECT_EQ(items[1].kind, Received::kNak);
  EXPECT_EQ(items[2].kind, Received::kHeading);
  EXPECT_TRUE(items[2].checked);
  EXPECT_EQ(items[2].text, "%4711E");
  EXPECT_EQ(items[3].kind, Received::kDc1);
  EXPECT_EQ(items[4].kind, Received::kEot);

  // A wrong check, a check that is itself DC3, a frame cut off by a new one.
  const std::vector<Received> wrong = readAll("\x01%4711E\x17\x76");
  ASSERT_EQ(wrong.size(), 1u);
  EXPECT_FALSE(wrong[0].checked);
  std::string dc3Check;
  for (char c = 'A'; c <= 'Z'; ++c) {
    const std::string f = "\x02L" + std::string(1, c) + "\x17";
    if (wire::blockCheck(f) == 0x13) dc3Check = f + "\x13";
  }
  ASSERT_FALSE(dc3Check.empty()) << "no text L? has the check DC3";
  const std::vector<Received> held = readAll(dc3Check + "\x13" + "\x02" + "cut" + "\x02" + "X\x17" +
                                             static_cast<char>(wire::blockCheck("\x02X\x17")));
  ASSERT_EQ(held.size(), 3u);
  EXPECT_TRUE(held[0].checked);
  EXPECT_EQ(held[0].kind, Received::kBlock);
  EXPECT_EQ(held[1].kind, Received::kDc3);
  EXPECT_EQ(held[2].text, "X");
  EXPECT_TRUE(held[2].checked);
}

TEST(ServeProtocol, ReaderKeepsAnOverlongFrameOutOfMemory) {
  std::string frame = "\x02" + std::string(100000, 'A') + "\x17";
  frame += static_cast<char>(wire::blockCheck(frame));
  const std::vector<Received> items = readAll(frame);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_TRUE(items[0].checked);
  EXPECT_TRUE(items[0].tooLong);
  EXPECT_EQ(items[0].text.size(), wire::kMostFrameText);
}

TEST(ServeProtocol, HeadingsOfEveryTypeLetter) {
  struct Case {
    const char* text;
    wire::Heading::Kind kind;
    char letter;
    const char* number;
    bool tooLong;
    bool invalid;
  };
  const Case cases[] = {
      {"%4712E", wire::Heading::kWantsInput, '%', "4712", false, false},
      {"H15E", wire::Heading::kWantsInput, 'H', "15", false, false},
      {"% 4712 A", wire::Heading::kGivesOutput, '%', "4712", false, false},
      {"4712E", wire::Heading::kWantsInput, 0, "4712", false, false},
      {"%E", wire::Heading::kWantsInput, '%', "", false, false},
      {"E", wire::Heading::kWantsInput, 0, "", false, false},
      {"%123456789E", wire::Heading::kWantsInput, '%', "123456789", true, false},
      {"%../1A", wire::Heading::kGivesOutput, '%', "../1", false, true},
      {"%4712X", wire::Heading::kOther, 0, "", false, false},
      {"", wire::Heading::kOther, 0, "", false, false},
  };
  for (const Case& c : cases) {
    const wire::Heading h = wire::readHeading(c.text);
    EXPECT_EQ(h.kind, c.kind) << c.text;
    if (c.kind == wire::Heading::kOther) continue;
    EXPECT_EQ(h.typeLetter, c.letter) << c.text;
    EXPECT_EQ(h.number, c.number) << c.text;
    EXPECT_EQ(h.numberTooLong, c.tooLong) << c.text;
    EXPECT_EQ(h.numberInvalid, c.invalid) << c.text;
  }
}

TEST(ServeProtocol, UnsendableBytes) {
  EXPECT_EQ(wire::firstUnsendableByte("0 BEGIN PGM 1 MM"), std::string::npos);
  EXPECT_EQ(wire::firstUnsendableByte("L X+1\tY"), 5u);
  EXPECT_EQ(wire::firstUnsendableByte("L \xA0"), 2u);
  EXPECT_EQ(wire::firstUnsendableByte("L \x7F"), 2u);
}

}  // namespace
