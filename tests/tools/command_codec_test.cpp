// The simulator's command-connection bytes: request framing, replies, list answers, the log.
#include "tools/dvrsim/command_codec.h"

#include <gtest/gtest.h>

namespace tessaly::dvrsim {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct FramingCase {
  std::uint8_t kind;
  std::uint8_t group;
  std::size_t total;
};

TEST(RequestReader, CutsRequestsByKindAndGroupEvenWhenSplitAnywhere) {
  const FramingCase cases[] = {
      {2, 2, 24}, {1, 5, 24}, {1, 6, 28}, {1, 1, 16}, {1, 3, 16}, {1, 4, 16},
  };
  Bytes stream;
  for (const auto& c : cases) {
    Bytes r(c.total, 0x11);
    r[0] = r[1] = 0xAA;
    r[2] = c.kind;
    r[3] = c.group;
    stream.insert(stream.end(), r.begin(), r.end());
  }
  // Fed one byte at a time, the reader must still cut the same requests.
  RequestReader reader;
  Request request;
  Bytes junk;
  std::size_t next = 0;
  for (const std::uint8_t byte : stream) {
    reader.Feed(std::span(&byte, 1));
    while (reader.Next(request, junk) == 1) {
      ASSERT_LT(next, std::size(cases));
      EXPECT_EQ(request.bytes.size(), cases[next].total);
      EXPECT_EQ(request.group(), cases[next].group);
      ++next;
    }
  }
  EXPECT_EQ(next, std::size(cases));
}

TEST(RequestReader, ReportsBytesBeforeAMagicAsJunk) {
  RequestReader reader;
  const Bytes bytes = {0x01, 0xAA, 0x02, 0xAA, 0xAA, 1, 1, 5, 0, 0, 0, 1, 0, 0, 0, 255, 0, 255, 1};
  reader.Feed(bytes);
  Request request;
  Bytes junk;
  ASSERT_EQ(reader.Next(request, junk), 2);
  EXPECT_EQ(junk, (Bytes{0x01, 0xAA, 0x02}));
  ASSERT_EQ(reader.Next(request, junk), 1);
  EXPECT_EQ(request.code(), 5);
  EXPECT_EQ(reader.Next(request, junk), 0);
}

TEST(Replies, LogonReplyCarriesResultDisksChannelsAndBackup) {
  LogonAnswer answer;
  answer.result = 9;
  answer.disks = 3;
  answer.channelByte = 0;
  answer.backingUp = true;
  const Reply r = MakeLogonReply(answer);
  EXPECT_EQ(Bytes(r.begin(), r.begin() + 16),
            (Bytes{0xAA, 0xAA, 2, 2, 2, 0, 0, 0, 1, 0, 0, 0, 9, 3, 0, 2}));
  EXPECT_EQ(Bytes(r.begin() + 16, r.end()), Bytes(36, 0));
}

TEST(Replies, CountIsLittleEndianInBytes12To15) {
  const Reply r = MakeCountReply(kGroupEventList, 0x01020304);
  EXPECT_EQ(Bytes(r.begin() + 2, r.begin() + 5), (Bytes{1, 4, 2}));
  EXPECT_EQ(Bytes(r.begin() + 12, r.begin() + 16), (Bytes{4, 3, 2, 1}));
}

std::vector<std::array<std::uint8_t, 16>> Entries(std::size_t n) {
  std::vector<std::array<std::uint8_t, 16>> entries(n);
  for (std::size_t i = 0; i < n; ++i) entries[i].fill(static_cast<std::uint8_t>(i));
  return entries;
}

TEST(ListAnswer, PlainListIsTheCountReplyThenTheBareEntries) {
  const auto entries = Entries(3);
  const Bytes out = MakeListAnswer(kGroupRecordList, entries, false);
  ASSERT_EQ(out.size(), kReplyBytes + 3 * 16);
  EXPECT_EQ(out[3], kGroupRecordList);
  EXPECT_EQ(out[4], 2);
  EXPECT_EQ(out[12], 3);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(out[kReplyBytes + i * 16 + 5], i);
}

TEST(ListAnswer, FourChannelUnitSendsChunksOfFiftyAfterTheCount) {
  const auto entries = Entries(120);
  const Bytes out = MakeListAnswer(kGroupEventList, entries, true);
  // count reply, then chunks of 50, 50 and 20 entries, each behind its own reply.
  ASSERT_EQ(out.size(), kReplyBytes + 3 * kReplyBytes + 120 * 16);
  EXPECT_EQ(out[12], 120);
  std::size_t at = kReplyBytes;
  const std::uint8_t sizes[] = {50, 50, 20};
  for (std::uint8_t chunk = 0; chunk < 3; ++chunk) {
    EXPECT_EQ(out[at + 3], kGroupEventList);
    EXPECT_EQ(out[at + 4], 5);
    EXPECT_EQ(out[at + 12], chunk);
    EXPECT_EQ(out[at + 13], sizes[chunk]);
    EXPECT_EQ(out[at + kReplyBytes], chunk * 50);  // first entry of the chunk
    at += kReplyBytes + sizes[chunk] * 16u;
  }
  EXPECT_EQ(MakeListAnswer(kGroupEventList, Entries(0), true).size(), kReplyBytes);
}

TEST(RequestLog, MasksThePasswordBytesOfALogon) {
  Bytes logon = {0xAA, 0xAA, 2, 2, 1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 0, 0, 'p', 'w', 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(FormatRequestHex(logon, true),
            "AA AA 02 02 01 00 00 00 01 00 00 00 01 02 00 00 ** ** ** ** ** ** ** **");
  EXPECT_EQ(FormatRequestHex(Bytes{0x0F, 0xA0}, false), "0F A0");
}

}  // namespace
}  // namespace tessaly::dvrsim
