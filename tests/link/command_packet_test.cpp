#include "link/command_packet.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/fake_dvr.h"

namespace tessaly::link {
namespace {

std::string Hex(const CommandPacket& packet) {
  return testing::Hex(packet.bytes.data(), packet.length);
}

PlaybackSelection Selection() {
  PlaybackSelection selection;
  selection.listKind = ListKind::kEvent;
  selection.hddIndex = 1;
  selection.entryIndex = 0x01020304;
  selection.entryTail = {9, 8, 7, 6};
  selection.year = 2024;
  selection.month = 3;
  selection.day = 15;
  selection.hour = 13;
  selection.minute = 45;
  return selection;
}

struct RequestCase {
  const char* name;
  std::uint32_t kind, group, code, value, flag;
  LogonCredentials credentials;
  std::string expected;
};

class RequestBytes : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestBytes, AreExact) {
  const RequestCase& c = GetParam();
  const CommandPacket packet =
      BuildRequest(c.kind, c.group, c.code, c.value, c.flag, c.credentials, Selection());
  EXPECT_EQ(Hex(packet), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Catalogue, RequestBytes,
    ::testing::Values(
        // PTZ channel 3, preset 7: the preset rides in bits 16-23.
        RequestCase{"Preset",
                    1,
                    1,
                    73,
                    3 + 7 * 65536,
                    0,
                    {},
                    "AA AA 01 01 49 00 00 00 01 00 00 00 03 07 03 00"},
        // Bits 8-15 of the value are not sent.
        RequestCase{"HighBitsDropped",
                    1,
                    1,
                    77,
                    0x1234,
                    1,
                    {},
                    "AA AA 01 01 4D 00 00 00 01 00 00 00 34 00 34 01"},
        RequestCase{
            "StartAll", 1, 1, 5, 255, 1, {}, "AA AA 01 01 05 00 00 00 01 00 00 00 FF 00 FF 01"},
        RequestCase{"OneChannel",
                    1,
                    1,
                    128,
                    5 * 65536,
                    0,
                    {},
                    "AA AA 01 01 80 00 00 00 01 00 00 00 00 05 00 00"},
        RequestCase{"AllInSinglePane",
                    1,
                    1,
                    128,
                    1,
                    1,
                    {},
                    "AA AA 01 01 80 00 00 00 01 00 00 00 01 00 01 01"},
        RequestCase{"RecordListOfSlave",
                    1,
                    3,
                    1,
                    1,
                    0,
                    {},
                    "AA AA 01 03 01 00 00 00 01 00 00 00 01 00 01 00"},
        RequestCase{"LogonAdminFive",
                    2,
                    2,
                    1,
                    99,
                    99,
                    {true, "abcde"},
                    "AA AA 02 02 01 00 00 00 01 00 00 00 01 05 00 00 61 62 63 64 65 00 00 00"},
        RequestCase{"LogonAdminEight",
                    2,
                    2,
                    1,
                    0,
                    0,
                    {true, "abcdefgh"},
                    "AA AA 02 02 01 00 00 00 01 00 00 00 01 08 00 00 61 62 63 64 65 66 67 68"},
        RequestCase{"LogonUser",
                    2,
                    2,
                    1,
                    0,
                    0,
                    {false, "pw"},
                    "AA AA 02 02 01 00 00 00 01 00 00 00 00 02 00 00 70 77 00 00 00 00 00 00"},
        // The field holds 8 bytes; a longer password is cut there, length byte included.
        RequestCase{"LogonLongPassword",
                    2,
                    2,
                    1,
                    0,
                    0,
                    {true, "0123456789"},
                    "AA AA 02 02 01 00 00 00 01 00 00 00 01 08 00 00 30 31 32 33 34 35 36 37"},
        // Value and flag do not reach list playback or time search payloads.
        RequestCase{"ListPlayback",
                    1,
                    5,
                    1,
                    0xFFFF,
                    1,
                    {},
                    "AA AA 01 05 01 00 00 00 01 00 00 00 00 01 00 00 04 03 02 01 09 08 07 06"},
        RequestCase{"TimeSearch",
                    1,
                    6,
                    1,
                    0xFFFF,
                    1,
                    {},
                    "AA AA 01 06 01 00 00 00 01 00 00 00 18 03 0F 0D 2D 00 01 00 04 03 02 01 "
                    "09 08 07 06"},
        RequestCase{"StopSearch",
                    1,
                    6,
                    5,
                    0,
                    0,
                    {},
                    "AA AA 01 06 05 00 00 00 01 00 00 00 18 03 0F 0D 2D 00 01 00 04 03 02 01 "
                    "09 08 07 06"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Every control row of the request catalogue as its sender fills it (PTZ channel 3 where the
// PTZ channel is the value), header and ControlArgs byte for byte.
TEST(RequestBytes, EveryControlRowOfTheCatalogue) {
  struct Row {
    const char* meaning;
    std::uint32_t group, code, value, flag;
    const char* expected;
  };
  const Row rows[] = {
      {"start all, live Play", 1, 5, 255, 1, "AA AA 01 01 05 00 00 00 01 00 00 00 FF 00 FF 01"},
      {"start all, playback Play", 1, 5, 15, 1, "AA AA 01 01 05 00 00 00 01 00 00 00 0F 00 0F 01"},
      {"stop transfer", 1, 9, 1, 0, "AA AA 01 01 09 00 00 00 01 00 00 00 01 00 01 00"},
      {"live page shown", 1, 13, 0, 0, "AA AA 01 01 0D 00 00 00 01 00 00 00 00 00 00 00"},
      {"rec start", 1, 17, 1, 0, "AA AA 01 01 11 00 00 00 01 00 00 00 01 00 01 00"},
      {"rec stop", 1, 21, 1, 0, "AA AA 01 01 15 00 00 00 01 00 00 00 01 00 01 00"},
      {"session end", 1, 25, 1, 0, "AA AA 01 01 19 00 00 00 01 00 00 00 01 00 01 00"},
      {"playback mode", 1, 29, 0, 0, "AA AA 01 01 1D 00 00 00 01 00 00 00 00 00 00 00"},
      {"private address", 1, 37, 1, 0, "AA AA 01 01 25 00 00 00 01 00 00 00 01 00 01 00"},
      {"public address", 1, 41, 1, 0, "AA AA 01 01 29 00 00 00 01 00 00 00 01 00 01 00"},
      {"ptz up", 1, 45, 3, 0, "AA AA 01 01 2D 00 00 00 01 00 00 00 03 00 03 00"},
      {"ptz down", 1, 49, 3, 0, "AA AA 01 01 31 00 00 00 01 00 00 00 03 00 03 00"},
      {"ptz left", 1, 53, 3, 0, "AA AA 01 01 35 00 00 00 01 00 00 00 03 00 03 00"},
      {"ptz right", 1, 57, 3, 0, "AA AA 01 01 39 00 00 00 01 00 00 00 03 00 03 00"},
      {"zoom in", 1, 61, 3, 0, "AA AA 01 01 3D 00 00 00 01 00 00 00 03 00 03 00"},
      {"zoom out", 1, 65, 3, 0, "AA AA 01 01 41 00 00 00 01 00 00 00 03 00 03 00"},
      {"auto pan", 1, 69, 3, 0, "AA AA 01 01 45 00 00 00 01 00 00 00 03 00 03 00"},
      {"preset 16", 1, 73, 3 + 16 * 65536, 0, "AA AA 01 01 49 00 00 00 01 00 00 00 03 10 03 00"},
      {"remote speed 9", 1, 77, 9, 0, "AA AA 01 01 4D 00 00 00 01 00 00 00 09 00 09 00"},
      {"one channel, Play", 1, 128, 14 * 65536, 1,
       "AA AA 01 01 80 00 00 00 01 00 00 00 00 0E 00 01"},
      {"one channel, pane click", 1, 128, 0, 0, "AA AA 01 01 80 00 00 00 01 00 00 00 00 00 00 00"},
      {"all in single pane, click", 1, 128, 1, 0,
       "AA AA 01 01 80 00 00 00 01 00 00 00 01 00 01 00"},
      {"record list, master", 3, 1, 0, 0, "AA AA 01 03 01 00 00 00 01 00 00 00 00 00 00 00"},
      {"event list, master", 4, 1, 0, 0, "AA AA 01 04 01 00 00 00 01 00 00 00 00 00 00 00"},
      {"event list, slave", 4, 1, 1, 0, "AA AA 01 04 01 00 00 00 01 00 00 00 01 00 01 00"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Hex(BuildRequest(1, row.group, row.code, row.value, row.flag, {}, {})), row.expected)
        << row.meaning;
    EXPECT_EQ(Hex(BuildControlRequest(row.group, row.code, row.value, row.flag)), row.expected)
        << row.meaning;
  }
}

// The record-list variant of list playback (the table above has the event list).
TEST(RequestBytes, ListPlaybackOfARecordEntry) {
  PlaybackSelection selection = Selection();
  selection.listKind = ListKind::kRecord;
  selection.hddIndex = 0;
  EXPECT_EQ(Hex(BuildListPlaybackRequest(1, selection)),
            "AA AA 01 05 01 00 00 00 01 00 00 00 01 00 00 00 04 03 02 01 09 08 07 06");
}

TEST(RequestLength, FollowsKindAndGroup) {
  struct Case {
    std::uint32_t kind, group;
    std::size_t payload;
  };
  for (const Case c : {Case{2, 2, 12}, Case{1, 5, 12}, Case{1, 6, 16}, Case{1, 1, 4}, Case{1, 3, 4},
                       Case{1, 4, 4}}) {
    EXPECT_EQ(PayloadLength(c.kind, c.group), c.payload) << c.kind << "/" << c.group;
    const CommandPacket packet = BuildRequest(c.kind, c.group, 1, 0, 0, {}, {});
    EXPECT_EQ(packet.length, 12 + c.payload) << c.kind << "/" << c.group;
  }
}

TEST(WipePacket, LeavesNoPasswordBytes) {
  CommandPacket packet = BuildLogonRequest({true, "secret"});
  WipePacket(packet);
  for (const std::uint8_t byte : packet.bytes) EXPECT_EQ(byte, 0);
  EXPECT_EQ(packet.length, 0u);
}

Reply MakeReply(std::uint8_t kind, std::uint8_t b12, std::uint8_t b13, std::uint8_t b14,
                std::uint8_t b15) {
  Reply reply;
  reply.bytes[2] = kind;
  reply.bytes[3] = 2;
  reply.bytes[4] = 2;
  reply.bytes[12] = b12;
  reply.bytes[13] = b13;
  reply.bytes[14] = b14;
  reply.bytes[15] = b15;
  return reply;
}

TEST(LogonReply, OutcomeDisksAndChannels) {
  struct Case {
    std::uint8_t b12, b13, b14, b15;
    LogonOutcome outcome;
    int disks, channels;
  };
  const Case cases[] = {
      {0, 3, 16, 0, LogonOutcome::kAccepted, 3, 16},
      {1, 1, 4, 0, LogonOutcome::kAccepted, 1, 4},
      {7, 2, 8, 0, LogonOutcome::kAccepted, 2, 8},
      {9, 0, 9, 0, LogonOutcome::kRefused, 0, 9},
      {0, 0, 1, 2, LogonOutcome::kBackup, 0, 1},  // byte 15 wins over an accepting byte 12
      {9, 0, 1, 2, LogonOutcome::kBackup, 0, 1},
      {0, 0, 0, 0, LogonOutcome::kAccepted, 0, 16},    // 0 channels means 16
      {0, 0, 200, 0, LogonOutcome::kAccepted, 0, 16},  // no layout for 200: all panes
  };
  for (const Case& c : cases) {
    const LogonReply parsed = ParseLogonReply(MakeReply(2, c.b12, c.b13, c.b14, c.b15));
    EXPECT_EQ(parsed.outcome, c.outcome) << int{c.b12} << "/" << int{c.b15};
    EXPECT_EQ(parsed.dvrDisks, c.disks);
    EXPECT_EQ(parsed.channelCount, c.channels) << int{c.b14};
  }
  Reply other = MakeReply(2, 0, 0, 0, 0);
  other.bytes[4] = 4;
  EXPECT_FALSE(IsLogonReply(other));
  EXPECT_TRUE(IsLogonReply(MakeReply(2, 0, 0, 0, 0)));
}

TEST(Reply, CountIsLittleEndian) {
  Reply reply;
  reply.bytes[12] = 0xD1;
  reply.bytes[13] = 0x07;
  reply.bytes[14] = 0x01;
  reply.bytes[15] = 0x80;
  EXPECT_EQ(reply.Count(), 0x800107D1u);
}

TEST(PrivateAddress, Table) {
  struct Case {
    const char* address;
    bool isPrivate;
  };
  const Case cases[] = {
      {"10.0.0.5", true},     {"172.16.1.1", true},       {"172.31.255.1", true},
      {"192.168.1.10", true}, {"172.15.0.1", false},      {"172.32.0.1", false},
      {"172.2.0.1", false},   {"dvr.example.com", false}, {"10.example.com", false},
      {"100.1.2.3", false},   {"192.169.0.1", false},     {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPrivateAddress(c.address), c.isPrivate) << c.address;
}

TEST(TransferChannel, MappingTable) {
  const int paired[16] = {0, 8, 0, 8, 2, 10, 2, 10, 4, 12, 4, 12, 6, 14, 6, 14};
  for (int c = 0; c < 16; ++c) {
    EXPECT_EQ(MapTransferChannel(4, 3, c), c & ~1) << c;
    EXPECT_EQ(MapTransferChannel(16, 3, c), c & ~1) << c;
    EXPECT_EQ(MapTransferChannel(8, 3, c), paired[c]) << c;
    EXPECT_EQ(MapTransferChannel(9, 3, c), paired[c]) << c;
    for (const int count : {4, 8, 9, 16}) EXPECT_EQ(MapTransferChannel(count, 1, c), c);
  }
}

TEST(LiveStart, ChoosesCodeFiveOrOneTwentyEight) {
  struct Case {
    bool singlePane, oneCh;
    int channel, layout, count;
    LiveStartOrigin origin;
    std::uint32_t code, value;
    bool blank;
  };
  const Case cases[] = {
      {true, true, 5, 1, 16, LiveStartOrigin::kLivePlay, 128, 5u << 16, false},
      {true, true, 5, 3, 8, LiveStartOrigin::kLivePlay, 128, 10u << 16, false},
      // A selection from a larger unit: the unit's first channel.
      {true, true, 5, 1, 1, LiveStartOrigin::kLivePlay, 128, 0, false},
      {true, true, 4, 1, 4, LiveStartOrigin::kLivePlay, 128, 0, false},
      {true, true, 3, 1, 4, LiveStartOrigin::kLivePlay, 128, 3u << 16, false},
      {true, true, 8, 3, 8, LiveStartOrigin::kLivePlay, 128, 0, false},
      {true, false, 5, 3, 8, LiveStartOrigin::kLivePlay, 128, 1, false},
      {false, true, 5, 1, 16, LiveStartOrigin::kLivePlay, 5, 255, true},
      {false, false, 0, 1, 16, LiveStartOrigin::kPlaybackPlay, 5, 15, true},
  };
  for (const Case& c : cases) {
    const LiveStartChoice choice =
        ChooseLiveStart({c.singlePane, c.oneCh, c.channel, c.layout, c.count, c.origin});
    EXPECT_EQ(choice.request.group, 1u);
    EXPECT_EQ(choice.request.code, c.code);
    EXPECT_EQ(choice.request.value, c.value);
    EXPECT_EQ(choice.request.flag, 1u);
    EXPECT_EQ(choice.blankPanes, c.blank);
  }
}

TEST(TransferSelection, SuppressedOnlyInScanDiskAndFilePlay) {
  for (const ViewMode mode : {ViewMode::kNone, ViewMode::kLive, ViewMode::kPlayBack,
                              ViewMode::kScanDisk, ViewMode::kFilePlay}) {
    const bool local = mode == ViewMode::kScanDisk || mode == ViewMode::kFilePlay;
    EXPECT_EQ(TransferSelectionSuppressed(mode, 1, 128), local);
    EXPECT_FALSE(TransferSelectionSuppressed(mode, 1, 5));
    EXPECT_FALSE(TransferSelectionSuppressed(mode, 3, 128));
  }
}

TEST(ListPlan, NeverStoresPastTheBuffer) {
  struct CountCase {
    std::uint32_t count;
    std::size_t store;
    std::uint64_t discard;
  };
  for (const CountCase c :
       {CountCase{0, 0, 0}, CountCase{1, 16, 0}, CountCase{2000, 32000, 0},
        CountCase{2001, 32000, 16}, CountCase{0xFFFFFFFF, 32000, 0xFFFFFFFFull * 16 - 32000}}) {
    const ListReadPlan plan = PlanListCount(c.count);
    EXPECT_EQ(plan.offset, 0u);
    EXPECT_EQ(plan.storeBytes, c.store) << c.count;
    EXPECT_EQ(plan.discardBytes, c.discard) << c.count;
  }
  struct ChunkCase {
    std::uint8_t index, entries;
    std::size_t offset, store;
    std::uint64_t discard;
  };
  for (const ChunkCase c : {ChunkCase{3, 10, 2400, 160, 0}, ChunkCase{0, 50, 0, 800, 0},
                            ChunkCase{39, 50, 31200, 800, 0}, ChunkCase{39, 100, 31200, 800, 800},
                            ChunkCase{40, 1, 32000, 0, 16}, ChunkCase{255, 255, 32000, 0, 4080}}) {
    const ListReadPlan plan = PlanListChunk(c.index, c.entries);
    EXPECT_EQ(plan.offset, c.offset) << int{c.index};
    EXPECT_EQ(plan.storeBytes, c.store) << int{c.index};
    EXPECT_EQ(plan.discardBytes, c.discard) << int{c.index};
    EXPECT_LE(plan.offset + plan.storeBytes, kListBufferBytes);
  }
}

}  // namespace
}  // namespace tessaly::link
