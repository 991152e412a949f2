// The simulator as a peer: logon, live control, lists, playback, time search, notices and
// faults, checked byte by byte over loopback with the simulator on a thread of the test.
#include "tools/dvrsim/simulator.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "support/loopback.h"
#include "tools/dvrsim/scenario.h"

namespace tessaly::dvrsim::testing {
namespace {

Scenario ScenarioOf(const std::string& text) {
  Scenario s;
  std::string error;
  EXPECT_EQ(ApplyScenarioText(s, text, error), 1) << error;
  return s;
}

// A logged-on session with both connections.
struct Session {
  explicit Session(SimulatorThread& sim, bool admin = true, const std::string& password = "pw")
      : cmd(sim.cmdPort()), av(sim.avPort()) {
    EXPECT_TRUE(cmd.connected());
    EXPECT_TRUE(av.connected());
    cmd.Send(LogonRequest(admin, password));
    logon = cmd.Read(52);
  }
  Bytes Ask(const Bytes& request, std::size_t replyBytes = 52) {
    cmd.Send(request);
    return cmd.Read(replyBytes);
  }
  LoopbackSocket cmd;
  LoopbackSocket av;
  Bytes logon;
};

Bytes Slice(const Bytes& b, std::size_t from, std::size_t n) {
  if (from + n > b.size()) return {};
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
               b.begin() + static_cast<std::ptrdiff_t>(from + n));
}

struct LogonCase {
  const char* scenario;
  bool admin;
  const char* password;
  Bytes expected;  // reply bytes 12..15
};

TEST(SimulatorLogon, AnswersByScenarioAndPassword) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("dvrsim-logon-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "one") << "abc\n";
  std::ofstream(dir / "two") << "admin boss\nuser staff\n";
  const std::string one = "password-file = " + (dir / "one").string();
  const std::string two = "password-file = " + (dir / "two").string();
  const LogonCase cases[] = {
      {"", true, "anything", {1, 3, 16, 0}},
      {"channel-byte = 0\ndisks = 1", false, "", {1, 1, 0, 0}},
      {"channels = 4\nlogon-result = 0", true, "x", {0, 3, 4, 0}},
      {one.c_str(), false, "abc", {1, 3, 16, 0}},
      {one.c_str(), false, "abd", {9, 3, 16, 0}},
      {one.c_str(), false, "ab", {9, 3, 16, 0}},
      {two.c_str(), true, "boss", {1, 3, 16, 0}},
      {two.c_str(), true, "staff", {9, 3, 16, 0}},
      {two.c_str(), false, "staff", {1, 3, 16, 0}},
      {"admin-only = yes", false, "x", {9, 3, 16, 0}},
      {"backup = yes", true, "x", {1, 3, 16, 2}},
  };
  for (const auto& c : cases) {
    SimulatorThread sim(ScenarioOf(c.scenario));
    ASSERT_TRUE(sim.ok());
    Session session(sim, c.admin, c.password);
    ASSERT_EQ(session.logon.size(), 52u) << c.scenario;
    EXPECT_EQ(Slice(session.logon, 0, 5), (Bytes{0xAA, 0xAA, 2, 2, 2})) << c.scenario;
    EXPECT_EQ(Slice(session.logon, 12, 4), c.expected) << c.scenario << " / " << c.password;
  }
  std::filesystem::remove_all(dir);
}

TEST(SimulatorLive, StartsAnswersRecordingAndStops) {
  SimulatorThread sim(ScenarioOf("channels = 4\nfps = 50"));
  Session s(sim);
  // Not recording: the start answer says 9 (indicator off); after code 17 it says 1.
  EXPECT_EQ(Slice(s.Ask(ControlRequest(1, 5, 255, 1)), 2, 3), (Bytes{1, 1, 6}));
  std::set<int> channels;
  for (int i = 0; i < 12; ++i) {
    const Bytes record = ReadRecord(s.av);
    ASSERT_GT(record.size(), 16u);
    channels.insert((record[10] >> 3) & 0x0F);
  }
  EXPECT_EQ(channels, (std::set<int>{0, 1, 2, 3}));
  EXPECT_EQ(s.Ask(ControlRequest(1, 17, 1, 0)).at(4), 18);
  EXPECT_EQ(s.Ask(ControlRequest(1, 5, 255, 1)).at(12), 1);
  EXPECT_EQ(s.Ask(ControlRequest(1, 21, 1, 0)).at(4), 22);

  EXPECT_EQ(Slice(s.Ask(ControlRequest(1, 9, 1, 0)), 2, 3), (Bytes{1, 1, 10}));
  const std::string before = sim.Control("stats");
  EXPECT_NE(before.find("transfer=off"), std::string::npos);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto recordsOf = [](const std::string& stats) {
    const auto at = stats.find("records=");
    return std::stoll(stats.substr(at + 8));
  };
  EXPECT_EQ(recordsOf(sim.Control("stats")), recordsOf(before));
}

TEST(SimulatorLive, CodeOneTwentyEightPicksOneChannelOrAll) {
  SimulatorThread sim(ScenarioOf("channels = 16\nfps = 20\nsingle-fps = 100"));
  Session s(sim);
  EXPECT_EQ(s.Ask(ControlRequest(1, 128, 6 << 16, 1)).at(4), 130);
  // Records already queued for all channels may come first; then only channel 6.
  int sixInARow = 0;
  for (int i = 0; i < 200 && sixInARow < 8; ++i) {
    const Bytes record = ReadRecord(s.av);
    ASSERT_GT(record.size(), 16u);
    sixInARow = ((record[10] >> 3) & 0x0F) == 6 ? sixInARow + 1 : 0;
  }
  EXPECT_EQ(sixInARow, 8);
  EXPECT_NE(sim.Control("stats").find("transfer=ch:6"), std::string::npos);
  s.Ask(ControlRequest(1, 128, 1, 1));
  EXPECT_NE(sim.Control("stats").find("transfer=all"), std::string::npos);
}

TEST(SimulatorLive, SideBySideRecordsCarryPairsAndTheTotalCapHolds) {
  SimulatorThread sim(ScenarioOf("channels = 16\npicture-mode = 3\nfps = 100\ntotal-fps = 20"));
  Session s(sim);
  const auto start = std::chrono::steady_clock::now();
  s.Ask(ControlRequest(1, 5, 255, 1));
  std::set<int> channels;
  for (int i = 0; i < 8; ++i) {
    const Bytes record = ReadRecord(s.av);
    ASSERT_GT(record.size(), 16u);
    EXPECT_EQ(record[12], 3 << 3);
    channels.insert((record[10] >> 3) & 0x0F);
  }
  const std::string stats = sim.Control("stats");
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Only the left channel of each pair is named in the header.
  for (const int c : channels) EXPECT_EQ(c % 2, 0) << c;
  // 8 channels asking 100 records/s each: the cap lets through about 20/s and drops the rest.
  const long long records = std::stoll(stats.substr(stats.find("records=") + 8));
  EXPECT_LE(records, 2 + static_cast<long long>(20 * seconds) + 1);
  EXPECT_GT(std::stoll(stats.substr(stats.find("dropped=") + 8)), 0);
}

TEST(SimulatorLive, QualitySetWhileStreamingTakesEffect) {
  SimulatorThread sim(ScenarioOf("channels = 1\nquality = 95\nfps = 50"));
  Session s(sim);
  s.Ask(ControlRequest(1, 5, 255, 1));
  const Bytes fine = ReadRecord(s.av);
  ASSERT_GT(fine.size(), 16u);
  EXPECT_EQ(sim.Control("set quality 10"), "OK");
  // Records queued before the change may still come; a coarse one follows within a few.
  bool coarse = false;
  for (int i = 0; i < 40 && !coarse; ++i) {
    const Bytes record = ReadRecord(s.av);
    ASSERT_GT(record.size(), 16u);
    coarse = record.size() * 3 < fine.size() * 2;
  }
  EXPECT_TRUE(coarse);
}

TEST(SimulatorLists, PlainOnMostUnitsChunkedOnFourChannelUnits) {
  {
    SimulatorThread sim(ScenarioOf("records = master 3\nevents = slave 7"));
    Session s(sim);
    const Bytes list = s.Ask(ControlRequest(3, 1, 0, 0), 52 + 3 * 16);
    ASSERT_EQ(list.size(), 52u + 48u);
    EXPECT_EQ(Slice(list, 2, 3), (Bytes{1, 3, 2}));
    EXPECT_EQ(Slice(list, 12, 4), (Bytes{3, 0, 0, 0}));
    // First entry: LBA 70,656 most significant byte first.
    EXPECT_EQ(Slice(list, 52 + 12, 4), (Bytes{0x00, 0x01, 0x14, 0x00}));
    const Bytes events = s.Ask(ControlRequest(4, 1, 1, 0), 52 + 7 * 16);
    EXPECT_EQ(events.size(), 52u + 7 * 16u);
    EXPECT_EQ(events.at(12), 7);
  }
  {
    SimulatorThread sim(
        ScenarioOf("channels = 4\ndisks = 1\nevents = master 60\nevents = slave 5"));
    Session s(sim);
    const Bytes list = s.Ask(ControlRequest(4, 1, 0, 0), 52 + 52 + 50 * 16 + 52 + 10 * 16);
    ASSERT_EQ(list.size(), 52u + 52 + 50 * 16 + 52 + 10 * 16);
    EXPECT_EQ(list.at(12), 60);
    EXPECT_EQ(Slice(list, 52 + 3, 2), (Bytes{4, 5}));
    EXPECT_EQ(Slice(list, 52 + 12, 2), (Bytes{0, 50}));
    const std::size_t second = 52 + 52 + 50 * 16;
    EXPECT_EQ(Slice(list, second + 12, 2), (Bytes{1, 10}));
    // Event channels of a 4-channel unit are masks.
    EXPECT_EQ(list.at(52 + 52 + 1), 0x01);
    EXPECT_EQ(list.at(52 + 52 + 16 + 1), 0x02);
    // The slave disk is not fitted: an empty list.
    EXPECT_EQ(Slice(s.Ask(ControlRequest(4, 1, 1, 0)), 12, 4), (Bytes{0, 0, 0, 0}));
  }
}

Bytes ListPlayback(std::uint8_t listKind, std::uint8_t disk, std::uint32_t index,
                   const Bytes& lba) {
  Bytes r = {0xAA,
             0xAA,
             1,
             5,
             1,
             0,
             0,
             0,
             1,
             0,
             0,
             0,
             listKind,
             disk,
             0,
             0,
             static_cast<std::uint8_t>(index),
             static_cast<std::uint8_t>(index >> 8),
             0,
             0};
  r.insert(r.end(), lba.begin(), lba.end());
  return r;
}

Bytes TimeSearch(std::uint8_t code, int year, int month, int day, int hour, int minute) {
  return {0xAA,
          0xAA,
          1,
          6,
          code,
          0,
          0,
          0,
          1,
          0,
          0,
          0,
          static_cast<std::uint8_t>(year - 2000),
          static_cast<std::uint8_t>(month),
          static_cast<std::uint8_t>(day),
          static_cast<std::uint8_t>(hour),
          static_cast<std::uint8_t>(minute),
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          0};
}

TEST(SimulatorPlayback, ListEntryPlaysFromItsStartAndBadEntriesAreInactive) {
  SimulatorThread sim(
      ScenarioOf("record = master 2008-05-27 09:05:00 2008-05-27 10:00:00 0x00011400\nfps = 30"));
  Session s(sim);
  EXPECT_EQ(Slice(s.Ask(ListPlayback(1, 0, 0, {0, 1, 0x14, 1})), 2, 3 + 8),
            (Bytes{1, 5, 2, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(s.Ask(ListPlayback(1, 0, 1, {0, 1, 0x14, 0})).at(12), 1);
  EXPECT_EQ(s.Ask(ListPlayback(1, 0, 0, {0, 1, 0x14, 0})).at(12), 0);
  const Bytes record = ReadRecord(s.av);
  ASSERT_GT(record.size(), 16u);
  EXPECT_EQ(record[4], 8);       // 2008
  EXPECT_EQ(record[5] >> 4, 5);  // May
  EXPECT_EQ(record[6] >> 3, 27);
}

TEST(SimulatorPlayback, APausedPlaybackResumesWhereItStoppedAndLiveReturnsToTheClock) {
  SimulatorThread sim(
      ScenarioOf("record = master 2008-05-27 09:05:00 2008-05-27 10:00:00 0x00011400\nfps = 30"));
  Session s(sim);
  ASSERT_EQ(s.Ask(ListPlayback(1, 0, 0, {0, 1, 0x14, 0})).at(12), 0);
  const auto day = [](const Bytes& record) {
    return record.size() > 16 ? std::vector<int>{record[4], record[5] >> 4, record[6] >> 3}
                              : std::vector<int>{};
  };
  EXPECT_EQ(day(ReadRecord(s.av)), (std::vector<int>{8, 5, 27}));
  // Pause, a speed, then remote "Play" (code 5 with 15): still the recording, not the clock.
  EXPECT_EQ(s.Ask(ControlRequest(1, 9, 1, 0)).at(4), 10);
  EXPECT_EQ(s.Ask(ControlRequest(1, 77, 7, 0)).at(4), 78);
  EXPECT_EQ(s.Ask(ControlRequest(1, 5, 15, 1)).at(4), 6);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(day(ReadRecord(s.av)), (std::vector<int>{8, 5, 27}));
  // Live play (code 5 with 255): the pictures carry the DVR's clock again.
  EXPECT_EQ(s.Ask(ControlRequest(1, 5, 255, 1)).at(4), 6);
  bool live = false;
  for (int i = 0; i < 200 && !live; ++i) live = day(ReadRecord(s.av)) != std::vector<int>{8, 5, 27};
  EXPECT_TRUE(live);
}

// Seconds of the day of a record's packed header time.
int SecondOfDay(const Bytes& record) {
  if (record.size() < 10) return -1;
  const int hour = ((record[6] & 0x07) << 2) | (record[7] >> 6);
  const int minute = record[8] >> 2;
  const int second = ((record[8] & 0x03) << 4) | (record[9] >> 4);
  return hour * 3600 + minute * 60 + second;
}

TEST(SimulatorPlayback, TheRemoteSpeedPlaysFasterOrBackwards) {
  constexpr int kStart = 9 * 3600 + 5 * 60;  // the record's 09:05:00
  struct Case {
    int speed;
    bool (*reached)(int second);
  };
  const Case cases[] = {
      // 16 s of recording per second: well beyond the start soon.
      {9, [](int second) { return second >= kStart + 40; }},
      // Backwards from the start.
      {0, [](int second) { return second >= 0 && second < kStart - 20; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    SimulatorThread sim(ScenarioOf(
        "channels = 4\nrecord = master 2008-05-27 09:05:00 2008-05-27 10:00:00 0x00011400\n"
        "fps = 30"));
    Session s(sim);
    ASSERT_EQ(s.Ask(ListPlayback(1, 0, 0, {0, 1, 0x14, 0})).at(12), 0);
    const int first = SecondOfDay(ReadRecord(s.av));
    EXPECT_GE(first, kStart);
    EXPECT_LE(first, kStart + 2);
    EXPECT_EQ(s.Ask(ControlRequest(1, 77, static_cast<std::uint8_t>(c.speed), 0)).at(4), 78);
    // The played time follows the wall clock at the speed's rate; waited for, not timed.
    bool reached = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!reached && std::chrono::steady_clock::now() < end) {
      reached = c.reached(SecondOfDay(ReadRecord(s.av)));
    }
    EXPECT_TRUE(reached);
  }
}

TEST(SimulatorPlayback, TimeSearchAnswersAfterTheDelayAndStopIsAnswered) {
  SimulatorThread sim(ScenarioOf(
      "record = master 2008-05-27 09:05:00 2008-05-27 10:00:00 0x00011400\nsearch-delay-ms = 0"));
  Session s(sim);
  EXPECT_EQ(Slice(s.Ask(TimeSearch(1, 2008, 5, 27, 9, 30)), 2, 3 + 8),
            (Bytes{1, 6, 2, 0, 0, 0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(s.Ask(TimeSearch(1, 2008, 5, 27, 11, 0)).at(12), 1);
  EXPECT_EQ(Slice(s.Ask(TimeSearch(5, 2008, 5, 27, 11, 0)), 3, 2), (Bytes{6, 6}));
  EXPECT_EQ(sim.Control("set search-result fail"), "OK");
  EXPECT_EQ(s.Ask(TimeSearch(1, 2008, 5, 27, 9, 30)).at(12), 1);
}

TEST(SimulatorNotices, AreSentOnDemand) {
  SimulatorThread sim(Scenario{});
  Session s(sim);
  struct NoticeCase {
    const char* line;
    Bytes head;  // bytes 2..4 and 12
  };
  const NoticeCase cases[] = {
      {"notice status 2", {1, 1, 2, 2}},
      {"notice status 9", {1, 1, 2, 9}},
      {"notice close", {9, 0, 0, 0}},
      {"notice kind3", {3, 1, 6, 0}},
      {"notice kind 7", {7, 1, 2, 0}},
      {"notice reply 1 5 2 1", {1, 5, 2, 1}},
      {"notice reply 1 0x06 2 0x09", {1, 6, 2, 9}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sim.Control(c.line), "OK");
    const Bytes reply = s.cmd.Read(52);
    ASSERT_EQ(reply.size(), 52u) << c.line;
    EXPECT_EQ((Bytes{reply[2], reply[3], reply[4], reply[12]}), c.head) << c.line;
  }
  EXPECT_EQ(sim.Control("notice status x").rfind("ERR", 0), 0u);
}

struct FaultCase {
  const char* line;
  // Checks the first bytes of the stream, which carry the faulty record.
  std::function<void(const Bytes&)> check;
};

TEST(SimulatorFaults, ShapeTheNextRecord) {
  const FaultCase cases[] = {
      {"fault garbage 100",
       [](const Bytes& b) {
         EXPECT_EQ(std::count(b.begin(), b.begin() + 100, 0xFF), 0);
         EXPECT_EQ(Slice(b, 100, 16), Bytes(16, 0xFF));
         EXPECT_EQ(Slice(b, 116, 2), (Bytes{0xAA, 0xAA}));
       }},
      {"fault raw ff ff aa55 01",
       [](const Bytes& b) {
         EXPECT_EQ(Slice(b, 0, 5), (Bytes{0xFF, 0xFF, 0xAA, 0x55, 0x01}));
         EXPECT_EQ(Slice(b, 5, 16), Bytes(16, 0xFF));
       }},
      {"fault extra-ff",
       [](const Bytes& b) {
         EXPECT_EQ(Slice(b, 0, 17), Bytes(17, 0xFF));
         EXPECT_EQ(Slice(b, 17, 2), (Bytes{0xAA, 0xAA}));
       }},
      {"fault bad-magic",
       [](const Bytes& b) {
         EXPECT_EQ(Slice(b, 16, 2), (Bytes{0xAB, 0xAA}));
       }},
      {"fault oversize",
       [](const Bytes& b) {
         EXPECT_EQ(Slice(b, 18, 2), (Bytes{0x41, 0x00}));
       }},
      {"fault short",
       [](const Bytes& b) {
         // The next record's marker follows half the announced payload.
         const int word = (b[18] << 8) | b[19];
         const std::size_t half = static_cast<std::size_t>(4 * word - 548) / 2;
         EXPECT_EQ(Slice(b, 32 + half, 16), Bytes(16, 0xFF));
         EXPECT_EQ(Slice(b, 48 + half, 2), (Bytes{0xAA, 0xAA}));
       }},
  };
  for (const auto& c : cases) {
    SimulatorThread sim(ScenarioOf("channels = 1\nfps = 50"));
    Session s(sim);
    ASSERT_EQ(sim.Control(c.line), "OK");
    s.Ask(ControlRequest(1, 5, 255, 1));
    const Bytes stream = s.av.Read(70000);
    ASSERT_GT(stream.size(), 20000u) << c.line;
    SCOPED_TRACE(c.line);
    c.check(stream);
  }
}

TEST(SimulatorFaults, StallStopsMidPayloadUntilResumed) {
  SimulatorThread sim(ScenarioOf("channels = 1\nfps = 50"));
  Session s(sim);
  ASSERT_EQ(sim.Control("fault stall"), "OK");
  s.Ask(ControlRequest(1, 5, 255, 1));
  const Bytes head = s.av.Read(32);
  ASSERT_EQ(head.size(), 32u);
  const std::size_t half = static_cast<std::size_t>(4 * ((head[18] << 8) | head[19]) - 548) / 2;
  EXPECT_EQ(s.av.Read(half).size(), half);
  // Silent with the connection open: the stats say so at once, without waiting for anything.
  EXPECT_NE(sim.Control("stats").find("av=up"), std::string::npos);
  EXPECT_EQ(sim.Control("resume av"), "OK");
  EXPECT_GT(ReadRecord(s.av).size(), 16u);
}

TEST(SimulatorConnections, CloseSilenceAndRefusal) {
  SimulatorThread sim(Scenario{});
  {
    Session s(sim);
    EXPECT_EQ(sim.Control("silent cmd"), "OK");
    s.cmd.Send(ControlRequest(1, 13, 0, 0));  // taken, not answered
    EXPECT_EQ(sim.Control("stats").find("requests=2") != std::string::npos, true);
    EXPECT_EQ(sim.Control("resume cmd"), "OK");
    EXPECT_EQ(s.Ask(ControlRequest(1, 17, 1, 0)).at(4), 18);
    EXPECT_EQ(sim.Control("close av"), "OK");
    EXPECT_TRUE(s.av.WaitClosed());
    EXPECT_EQ(sim.Control("close cmd"), "OK");
    EXPECT_TRUE(s.cmd.WaitClosed());
  }
  EXPECT_EQ(sim.Control("refuse av on"), "OK");
  EXPECT_FALSE(LoopbackSocket(sim.avPort()).connected());
  EXPECT_EQ(sim.Control("refuse av off"), "OK");
  EXPECT_TRUE(LoopbackSocket(sim.avPort()).connected());
}

TEST(SimulatorConnections, DropsAnAvPeerThatTakesNothing) {
  SimulatorThread sim(ScenarioOf("channels = 16\nfps = 200\nsend-timeout-ms = 50"));
  Session s(sim);
  s.Ask(ControlRequest(1, 5, 255, 1));
  // The client never reads: once the socket buffers are full nothing moves for 50 ms.
  bool dropped = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!dropped && std::chrono::steady_clock::now() < deadline) {
    dropped = sim.Control("stats").find("av=down") != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(dropped);
}

TEST(SimulatorLog, OneTimestampedHexLinePerRequest) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("dvrsim-log-" + std::to_string(::getpid()) + ".txt");
  {
    SimulatorThread sim(Scenario{}, path.string());
    Session s(sim, true, "secret");
    s.Ask(ControlRequest(1, 73, 3 + 7 * 65536, 0));
    sim.Control("stats");  // the log line is written before the next poll round
  }
  std::ifstream in(path);
  std::string logon, preset;
  std::getline(in, logon);
  std::getline(in, preset);
  const std::regex line(
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z cmd ([0-9A-F*]{2} )*[0-9A-F*]{2})");
  EXPECT_TRUE(std::regex_match(logon, line)) << logon;
  EXPECT_NE(logon.find("01 06 00 00 ** ** ** ** ** ** ** **"), std::string::npos) << logon;
  EXPECT_NE(preset.find(" cmd AA AA 01 01 49 00 00 00 01 00 00 00 03 07 03 00"), std::string::npos)
      << preset;
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace tessaly::dvrsim::testing
