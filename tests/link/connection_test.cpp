// The connection core against a fake DVR on loopback: the command side's replies, the lifecycle
// (logon, the DVR's ends, re-logon, reconnection, the check, shutdown) and its races, reached
// through the lifecycle hook.
#include "link/connection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_av_dvr.h"
#include "support/fake_dvr.h"
#include "support/recording_events.h"

namespace tessaly::link {
namespace {

using testing::FakeDvr;
using testing::FakeDvrPeer;
using testing::FakeSink;
using testing::Hex;
using testing::MakeCountReply;
using testing::MakeEntries;
using testing::MakeReply;
using testing::RecordingEvents;
using testing::RefusingPort;
using testing::WaitUntil;

// Admin with the 5-character password "pw123".
const char* const kLogonRequest =
    "AA AA 02 02 01 00 00 00 01 00 00 00 01 05 00 00 70 77 31 32 33 00 00 00";
const char* const kPublicAddress = "AA AA 01 01 29 00 00 00 01 00 00 00 01 00 01 00";
const char* const kStartAllLive = "AA AA 01 01 05 00 00 00 01 00 00 00 FF 00 FF 01";

std::string Request(FakeDvrPeer& peer, std::size_t length = 16) {
  return Hex(peer.Read(length));
}

// Holds the lifecycle thread at one point of one attempt until the test lets it go.
class Hold {
 public:
  Hold(LifecyclePoint point, std::uint64_t number) : point_(point), number_(number) {}
  void At(LifecyclePoint point, std::uint64_t number) {
    if (point != point_ || number != number_) return;
    std::unique_lock lock(mutex_);
    reached_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::milliseconds(testing::kFakeWaitMs),
                      [this] { return released_; });
  }
  bool WaitReached() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(testing::kFakeWaitMs),
                             [this] { return reached_; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  const LifecyclePoint point_;
  const std::uint64_t number_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool reached_ = false;
  bool released_ = false;
};

class ConnectionTest : public ::testing::Test {
 protected:
  ConnectionTest() {
    timing.receive.pollSliceMs = 5;
    timing.relogonPauseMs = 0;
    timing.reconnectPauseMs = 0;
    timing.sleep = [this](int ms) {
      std::lock_guard lock(sleepMutex);
      sleeps.push_back(ms);
    };
    settings.address = "127.0.0.1";
    settings.cmdPort = dvr.Port();
    settings.avPort = av.Port();
    settings.userIsAdmin = true;
    settings.password = "pw123";
    Make();
  }

  // (Re)builds the core with the current timing.
  void Make() {
    core.reset();
    core = std::make_unique<Connection>(events, sink);
    core->SetTiming(timing);
    core->SetProbePort(RefusingPort());
    core->SetLifecycleHook([this](LifecyclePoint point, std::uint64_t number) {
      std::lock_guard lock(holdMutex);
      if (hold) hold->At(point, number);
    });
  }

  // A clock that moves a second at every look, so the no-progress limit passes at once.
  void UseRacingClock() {
    timing.receive.pollSliceMs = 1;
    timing.receive.nowSeconds = [this] { return racingSeconds++; };
    Make();
  }

  void HoldAt(LifecyclePoint point, std::uint64_t number) {
    std::lock_guard lock(holdMutex);
    hold = std::make_unique<Hold>(point, number);
  }

  // Connects and reads the logon request.
  std::unique_ptr<FakeDvrPeer> Open() {
    EXPECT_TRUE(core->Connect(settings));
    auto peer = dvr.Accept();
    if (peer == nullptr) {
      ADD_FAILURE() << "no connection";
      return nullptr;
    }
    EXPECT_EQ(Request(*peer, 24), kLogonRequest);
    return peer;
  }

  // Open, answer with an accepted logon, and read the address request and the live start.
  std::unique_ptr<FakeDvrPeer> LogOn(std::uint8_t channels = 16, std::uint8_t disks = 3) {
    auto peer = Open();
    if (peer == nullptr) return nullptr;
    peer->Send(MakeReply(2, 2, 2, 1, disks, channels, 0));
    EXPECT_EQ(Request(*peer), kPublicAddress);
    peer->Read(16);  // the live start
    EXPECT_TRUE(WaitUntil([&] { return core->LoggedOn(); }));
    return peer;
  }

  // A reply the reader can only act on if every byte before it was consumed.
  void ExpectInStep(FakeDvrPeer& peer) {
    const int before = events.Count("DvrRecording:on");
    peer.Send(MakeReply(1, 1, 18));
    EXPECT_TRUE(events.WaitFor("DvrRecording:on", before + 1));
  }

  bool Idle() { return core->WaitUntilIdle(std::chrono::milliseconds(testing::kFakeWaitMs)); }

  FakeDvr dvr;
  // The AV port: the kernel completes connects into its queue, so the AV side connects and
  // waits for records that never come.
  FakeDvr av;
  RecordingEvents events;
  FakeSink sink;
  SessionTiming timing;
  std::mutex sleepMutex;
  std::vector<int> sleeps;
  std::atomic<std::int64_t> racingSeconds{0};
  SessionSettings settings;
  std::mutex holdMutex;
  std::unique_ptr<Hold> hold;
  std::unique_ptr<Connection> core;
};

struct LogonCase {
  const char* name;
  std::uint8_t result;  // byte 12
  std::uint8_t backup;  // byte 15
  const char* idle;     // null when accepted
};

class LogonOutcome : public ConnectionTest, public ::testing::WithParamInterface<LogonCase> {};

TEST_P(LogonOutcome, AcceptsRefusesOrEnds) {
  const LogonCase& c = GetParam();
  auto peer = Open();
  ASSERT_NE(peer, nullptr);
  peer->Send(MakeReply(2, 2, 2, c.result, 3, 16, c.backup));
  if (c.idle == nullptr) {
    EXPECT_EQ(Request(*peer), kPublicAddress);
    EXPECT_EQ(Request(*peer), kStartAllLive);
    EXPECT_TRUE(events.WaitFor("State:logged-on"));
    EXPECT_EQ(events.Count("Unit:16:3"), 1);
    EXPECT_EQ(events.Count("LiveStart:all"), 1);
    EXPECT_FALSE(core->SessionClosed());
    EXPECT_EQ(core->Values().PtzChannel(), 0);
    EXPECT_TRUE(core->TransferOn());
  } else {
    EXPECT_TRUE(events.WaitFor(c.idle));
    EXPECT_TRUE(peer->WaitClosed());
    EXPECT_TRUE(Idle());
    EXPECT_TRUE(core->SessionClosed());
    EXPECT_FALSE(core->LoggedOn());
    EXPECT_EQ(core->Values().ConnectFailures(), 0);
    EXPECT_EQ(events.Count("State:logged-on"), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, LogonOutcome,
    ::testing::Values(LogonCase{"ResultZero", 0, 0, nullptr}, LogonCase{"ResultOne", 1, 0, nullptr},
                      LogonCase{"Refused", 9, 0, "State:idle:logon-refused"},
                      LogonCase{"BackupWinsOverAccept", 0, 2, "State:idle:backing-up"},
                      LogonCase{"BackupWinsOverRefuse", 9, 2, "State:idle:backing-up"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct UnitCase {
  std::uint8_t disks, channels;
  const char* unit;
  int channelCount;
};

class LogonUnit : public ConnectionTest, public ::testing::WithParamInterface<UnitCase> {};

TEST_P(LogonUnit, TakesDisksAndChannelCount) {
  const UnitCase& c = GetParam();
  auto peer = LogOn(c.channels, c.disks);
  ASSERT_NE(peer, nullptr);
  EXPECT_TRUE(events.WaitFor(c.unit));
  EXPECT_EQ(core->ChannelCount(), c.channelCount);
  EXPECT_EQ(core->Values().DvrDisks(), c.disks);
}

INSTANTIATE_TEST_SUITE_P(Replies, LogonUnit,
                         ::testing::Values(UnitCase{3, 0, "Unit:16:3", 16},
                                           UnitCase{1, 4, "Unit:4:1", 4},
                                           UnitCase{2, 8, "Unit:8:2", 8},
                                           UnitCase{0, 9, "Unit:9:0", 9}));

TEST_F(ConnectionTest, LiveStartAfterLogonAsksTheWindowForTheSelectedPane) {
  settings.oneChannelTransfer = true;
  core->SetLiveViewSource([] { return LiveViewState{true, 5, 3, false}; });
  auto peer = Open();
  ASSERT_NE(peer, nullptr);
  peer->Send(MakeReply(2, 2, 2, 1, 0, 8, 0));
  EXPECT_EQ(Request(*peer), kPublicAddress);
  // 8-channel DVR, side-by-side picture: channel 5 is sent as 10.
  EXPECT_EQ(Request(*peer), "AA AA 01 01 80 00 00 00 01 00 00 00 00 0A 00 01");
  EXPECT_TRUE(core->TransferOn());
  EXPECT_TRUE(events.WaitFor("LiveStart:one"));
}

struct ListCase {
  const char* name;
  std::uint8_t group;
  std::uint32_t count;
  std::uint32_t storedCount;
  const char* line;
};

class ListCount : public ConnectionTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ListCount, StoresAtMostTheBufferAndStaysInStep) {
  const ListCase& c = GetParam();
  auto peer = LogOn();
  ASSERT_NE(peer, nullptr);
  const ListKind kind = c.group == 3 ? ListKind::kRecord : ListKind::kEvent;
  core->SetTransferOn(false);
  const std::vector<std::uint8_t> entries = MakeEntries(c.count, c.group);
  peer->Send(MakeCountReply(c.group, c.count));
  peer->Send(entries);
  ExpectInStep(*peer);

  const Session& values = core->Values();
  EXPECT_EQ(values.ListCount(kind), c.storedCount);
  EXPECT_EQ(events.Count(c.line), 1);
  std::vector<std::uint8_t> stored(kListBufferBytes);
  ASSERT_EQ(values.CopyList(kind, stored.data(), stored.size()), kListBufferBytes);
  EXPECT_EQ(values.ListWasReceived(kind), c.count != 0);
  const std::size_t storedBytes = std::size_t{c.storedCount} * kListEntryBytes;
  EXPECT_TRUE(std::equal(stored.begin(), stored.begin() + storedBytes, entries.begin()));
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ListCount,
    ::testing::Values(ListCase{"RecordEmpty", 3, 0, 0, "List:record:0"},
                      ListCase{"EventEmpty", 4, 0, 0, "List:event:0"},
                      ListCase{"RecordFull", 3, 2000, 2000, "List:record:2000:ready"},
                      ListCase{"RecordOneTooMany", 3, 2001, 2000, "List:record:2000:ready"},
                      ListCase{"EventFarTooMany", 4, 2600, 2000, "List:event:2000:ready"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(ConnectionTest, FourChannelListsArriveInChunks) {
  auto peer = LogOn(4);
  ASSERT_NE(peer, nullptr);
  // The count reply of a 4-channel DVR is followed by no entries.
  peer->Send(MakeCountReply(3, 60));
  const std::vector<std::uint8_t> first = MakeEntries(10, 1);
  peer->Send(MakeReply(1, 3, 5, 3, 10));
  peer->Send(first);
  // The last chunk slot holds 50 entries; the 50 beyond the buffer are read and dropped.
  const std::vector<std::uint8_t> last = MakeEntries(100, 2);
  peer->Send(MakeReply(1, 3, 5, 39, 100));
  peer->Send(last);
  ExpectInStep(*peer);

  EXPECT_EQ(core->Values().ListCount(ListKind::kRecord), 60u);
  EXPECT_EQ(events.Count("List:record:60:chunk"), 2);
  std::vector<std::uint8_t> stored(kListBufferBytes);
  core->Values().CopyList(ListKind::kRecord, stored.data(), stored.size());
  EXPECT_TRUE(std::equal(first.begin(), first.end(), stored.begin() + 2400));
  EXPECT_TRUE(std::all_of(stored.begin() + 2560, stored.begin() + 31200,
                          [](std::uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::equal(last.begin(), last.begin() + 800, stored.begin() + 31200));
}

TEST_F(ConnectionTest, AFourChannelDvrsEmptyListIsToldAtOnce) {
  auto peer = LogOn(4);
  ASSERT_NE(peer, nullptr);
  peer->Send(MakeCountReply(4, 0));
  ExpectInStep(*peer);
  EXPECT_EQ(events.Count("List:event:0"), 1);
  EXPECT_EQ(core->Values().ListCount(ListKind::kEvent), 0u);
}

TEST_F(ConnectionTest, StrayChunkOfALargerDvrIsConsumed) {
  auto peer = LogOn(16);
  ASSERT_NE(peer, nullptr);
  peer->Send(MakeReply(1, 4, 5, 0, 20));
  peer->Send(MakeEntries(20, 3));
  ExpectInStep(*peer);
  EXPECT_FALSE(core->Values().ListWasReceived(ListKind::kEvent));
}

TEST_F(ConnectionTest, IgnoredAndUnknownRepliesAreConsumed) {
  auto peer = LogOn();
  ASSERT_NE(peer, nullptr);
  events.Forget();
  peer->Send(MakeReply(3, 1, 2, 1));   // kind 3
  peer->Send(MakeReply(7, 1, 2, 2));   // unknown kind
  peer->Send(MakeReply(2, 2, 4, 9));   // kind 2 that is not a logon reply
  peer->Send(MakeReply(1, 9, 2, 2));   // unknown group
  peer->Send(MakeReply(1, 1, 30, 2));  // an answer without action
  ExpectInStep(*peer);
  EXPECT_TRUE(core->LoggedOn());
  EXPECT_EQ(events.Lines(), (std::vector<std::string>{"DvrRecording:on"}));
}

struct ControlReplyCase {
  const char* name;
  ViewMode viewMode;
  bool admin;
  std::uint8_t group, code, status;
  std::vector<std::string> lines;  // the events the reply makes, in order
};

class ControlReply : public ConnectionTest,
                     public ::testing::WithParamInterface<ControlReplyCase> {};

TEST_P(ControlReply, ReportsWhatTheReplySays) {
  const ControlReplyCase& c = GetParam();
  settings.userIsAdmin = c.admin;
  ASSERT_TRUE(core->Connect(settings));
  auto peer = dvr.Accept();
  ASSERT_NE(peer, nullptr);
  peer->Read(24);  // the logon request
  peer->Send(MakeReply(2, 2, 2, 1, 3, 16, 0));
  peer->Read(32);  // the address request and the live start
  ASSERT_TRUE(WaitUntil([&] { return core->LoggedOn(); }));
  core->Values().SetViewMode(c.viewMode);
  core->SetTransferOn(false);
  ASSERT_TRUE(events.WaitFor("State:logged-on"));
  events.Forget();
  peer->Send(MakeReply(1, c.group, c.code, c.status));
  // An empty event list: a marker none of the cases makes, answered only after the reply above.
  peer->Send(MakeCountReply(4, 0));
  ASSERT_TRUE(events.WaitFor("List:event:0"));
  std::vector<std::string> lines = events.Lines();
  lines.pop_back();
  EXPECT_EQ(lines, c.lines);
  EXPECT_TRUE(core->LoggedOn());
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ControlReply,
    ::testing::Values(
        ControlReplyCase{
            "Recording", ViewMode::kLive, true, 1, 2, 1, {"DvrRecording:on", "Status:1:notice"}},
        ControlReplyCase{"NotRecording",
                         ViewMode::kLive,
                         true,
                         1,
                         2,
                         9,
                         {"DvrRecording:off", "Status:9:notice"}},
        ControlReplyCase{"PtzMode", ViewMode::kLive, true, 1, 2, 4, {"Status:4:notice"}},
        ControlReplyCase{"StartAnswerAllowsPtzToAdmin",
                         ViewMode::kLive,
                         true,
                         1,
                         6,
                         1,
                         {"Ptz:on", "DvrRecording:on", "Status:1:start", "Transfer:on"}},
        ControlReplyCase{"StartAnswerKeepsPtzFromAUser",
                         ViewMode::kLive,
                         false,
                         1,
                         6,
                         9,
                         {"Ptz:off", "DvrRecording:off", "Status:9:start", "Transfer:on"}},
        ControlReplyCase{"StartAnswerInPtzMode",
                         ViewMode::kLive,
                         true,
                         1,
                         6,
                         4,
                         {"Ptz:off", "Status:4:start", "Transfer:on"}},
        ControlReplyCase{"StartAnswerOutsideLive",
                         ViewMode::kPlayBack,
                         true,
                         1,
                         6,
                         3,
                         {"Ptz:off", "Status:3:start", "Transfer:on"}},
        ControlReplyCase{"StopAnswer", ViewMode::kLive, true, 1, 10, 0, {"Transfer:off"}},
        ControlReplyCase{"RecStartAnswer", ViewMode::kLive, true, 1, 18, 0, {"DvrRecording:on"}},
        ControlReplyCase{"RecStopAnswer", ViewMode::kLive, true, 1, 22, 0, {"DvrRecording:off"}},
        ControlReplyCase{"ListEntryInactive", ViewMode::kPlayBack, true, 5, 2, 1, {"ListInactive"}},
        ControlReplyCase{"SearchOk", ViewMode::kPlayBack, true, 6, 2, 0, {"Search:ok"}},
        ControlReplyCase{"SearchFail", ViewMode::kPlayBack, true, 6, 2, 3, {"Search:fail"}},
        ControlReplyCase{
            "SearchStopAnswer", ViewMode::kPlayBack, true, 6, 6, 0, {"Search:stopped"}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(ConnectionTest, StartAndStopAnswersSetTransferOn) {
  auto peer = LogOn();
  ASSERT_NE(peer, nullptr);
  core->SetTransferOn(false);
  // Status 0 leaves the DVR indicator alone: ExpectInStep's marker turns it on.
  peer->Send(MakeReply(1, 1, 6, 0));
  ExpectInStep(*peer);
  EXPECT_TRUE(core->TransferOn());
  peer->Send(MakeReply(1, 1, 10));
  ExpectInStep(*peer);
  EXPECT_FALSE(core->TransferOn());
}

// A Pause and a quick Play send a stop and a start: the DVR's answer to the stop, arriving after
// the start went out, leaves the transfer on; the other way round, a late start answer leaves it
// off.  A stop the DVR tells of by itself still turns it off.
TEST_F(ConnectionTest, AnAnswerToAnOlderRequestDoesNotUndoANewerOne) {
  auto peer = LogOn();
  ASSERT_NE(peer, nullptr);
  const auto answer = [&](std::uint8_t code) {
    peer->Send(MakeReply(1, 1, code, 0));
    ExpectInStep(*peer);
  };
  constexpr std::uint8_t kStartAnswer = 6;
  constexpr std::uint8_t kStopAnswer = 10;

  core->SetTransferOn(false);
  EXPECT_EQ(core->SendCommand(1, 1, 9, 1, 0), 16);
  EXPECT_FALSE(core->TransferOn());
  EXPECT_EQ(core->StartLive(LiveStartOrigin::kLivePlay), 16);
  EXPECT_TRUE(core->TransferOn());
  EXPECT_EQ(peer->Read(32).size(), 32u);  // the stop and the start
  answer(kStopAnswer);
  EXPECT_TRUE(core->TransferOn());
  EXPECT_EQ(events.Count("Transfer:off"), 0);
  answer(kStartAnswer);
  EXPECT_TRUE(core->TransferOn());

  EXPECT_EQ(core->StartLive(LiveStartOrigin::kLivePlay), 16);
  core->SetTransferOn(false);
  EXPECT_EQ(core->SendCommand(1, 1, 9, 1, 0), 16);
  EXPECT_EQ(peer->Read(32).size(), 32u);
  answer(kStartAnswer);
  EXPECT_FALSE(core->TransferOn());
  answer(kStopAnswer);
  EXPECT_FALSE(core->TransferOn());

  EXPECT_EQ(core->StartLive(LiveStartOrigin::kLivePlay), 16);
  EXPECT_EQ(peer->Read(16).size(), 16u);
  answer(kStartAnswer);
  EXPECT_TRUE(core->TransferOn());
  answer(kStopAnswer);
  EXPECT_FALSE(core->TransferOn());
}

// Status 2 (backing up), in a notice or in the answer to code 5, ends the session.
TEST_F(ConnectionTest, BackupStatusEndsTheSession) {
  for (const std::uint8_t code : {std::uint8_t{2}, std::uint8_t{6}}) {
    SCOPED_TRACE(code);
    events.Forget();
    auto peer = LogOn();
    ASSERT_NE(peer, nullptr);
    peer->Send(MakeReply(1, 1, code, 2));
    EXPECT_TRUE(events.WaitFor("State:idle:backing-up"));
    EXPECT_TRUE(peer->WaitClosed());
    EXPECT_TRUE(Idle());
    EXPECT_TRUE(core->SessionClosed());
    EXPECT_FALSE(core->TransferOn());
    EXPECT_EQ(events.Count("Transfer:on"), 0);
  }
}

TEST_F(ConnectionTest, SessionCloseNoticeLogsOnAgainWithOneReader) {
  auto first = LogOn();
  ASSERT_NE(first, nullptr);
  first->Send(MakeReply(9, 0, 0));
  EXPECT_TRUE(first->WaitClosed());

  auto second = dvr.Accept();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Request(*second, 24), kLogonRequest);
  second->Send(MakeReply(2, 2, 2, 0, 3, 16, 0));
  EXPECT_EQ(Request(*second), kPublicAddress);
  EXPECT_EQ(Request(*second), kStartAllLive);
  EXPECT_TRUE(events.WaitFor("State:logged-on", 2));
  EXPECT_EQ(events.Count("State:connecting:relogon"), 1);
  // No idle between the two sessions: a recording follows the session through a re-logon.
  EXPECT_EQ(events.Count("State:idle:none"), 0);
  ExpectInStep(*second);
  EXPECT_EQ(events.Count("DvrRecording:on"), 1);
  EXPECT_EQ(dvr.Accept(50), nullptr);
}

TEST_F(ConnectionTest, ReLogonThatCannotConnectEndsTheSession) {
  auto first = LogOn();
  ASSERT_NE(first, nullptr);
  dvr.StopListening();  // the accepted connection stays; a new one is refused
  first->Send(MakeReply(9, 0, 0));
  EXPECT_TRUE(first->WaitClosed());
  EXPECT_TRUE(events.WaitFor("State:idle:connect-failed"));
  EXPECT_TRUE(Idle());
  EXPECT_TRUE(core->SessionClosed());
  EXPECT_FALSE(core->LoggedOn());
}

struct EndCase {
  const char* name;
  bool dvrCloses;  // else the DVR stays silent
  const char* line;
  bool sessionClosed;
  int failures;
};

class EndBeforeLogon : public ConnectionTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndBeforeLogon, ClosingDiffersFromSilence) {
  const EndCase& c = GetParam();
  if (!c.dvrCloses) UseRacingClock();
  auto peer = Open();
  ASSERT_NE(peer, nullptr);
  if (c.dvrCloses) peer->Close();
  EXPECT_TRUE(events.WaitFor(c.line));
  EXPECT_EQ(core->SessionClosed(), c.sessionClosed);
  EXPECT_EQ(core->Values().ConnectFailures(), c.failures);
}

INSTANTIATE_TEST_SUITE_P(Reads, EndBeforeLogon,
                         ::testing::Values(EndCase{"DvrCloses", true, "CommandEnded:0", false, 0},
                                           EndCase{"DvrSilent", false, "State:idle:no-logon-reply",
                                                   true, 1}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Once the logon reply is handled the DVR may stay silent as long as it likes: the same racing
// clock that ends a silent logon in moments leaves a logged-on session open.
TEST_F(ConnectionTest, SilenceAfterLogonKeepsTheSession) {
  UseRacingClock();
  auto peer = LogOn();
  ASSERT_NE(peer, nullptr);
  const std::int64_t start = racingSeconds.load();
  ASSERT_TRUE(WaitUntil([&] { return racingSeconds.load() - start > 120; }));
  ExpectInStep(*peer);
  EXPECT_TRUE(core->LoggedOn());
  EXPECT_EQ(events.Count("CommandEnded:-1"), 0);
}

TEST_F(ConnectionTest, DisconnectTwiceActsOnce) {
  auto peer = LogOn();
  ASSERT_NE(peer, nullptr);
  events.Forget();
  core->Disconnect();
  core->Disconnect();
  EXPECT_TRUE(Idle());
  EXPECT_TRUE(core->SessionClosed());
  EXPECT_FALSE(core->LoggedOn());
  EXPECT_EQ(events.Lines(),
            (std::vector<std::string>{"State:ending:none", "State:idle:none:operator"}));
  EXPECT_FALSE(core->TransferOn());
  EXPECT_TRUE(peer->WaitClosed());
}

// The operator, the AV receive thread and the reader (a backup notice) may all end the session
// at once: it ends once.
TEST_F(ConnectionTest, EndsFromSeveralThreadsAtOnceActOnce) {
  auto peer = LogOn();
  ASSERT_NE(peer, nullptr);
  auto avPeer = av.Accept();
  ASSERT_NE(avPeer, nullptr);
  events.Forget();
  peer->Send(MakeReply(1, 1, 2, 2));
  avPeer->Close();
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) threads.emplace_back([&] { core->Disconnect(); });
  for (std::thread& thread : threads) thread.join();
  EXPECT_TRUE(Idle());
  EXPECT_TRUE(core->SessionClosed());
  int ends = 0;
  for (const std::string& line : events.Lines()) ends += line.rfind("State:ending", 0) == 0;
  EXPECT_EQ(ends, 1);
  EXPECT_TRUE(peer->WaitClosed());
}

struct AvEndCase {
  const char* name;
  bool close;  // else silence past the limit
  const char* line;
};

class AvEnd : public ConnectionTest, public ::testing::WithParamInterface<AvEndCase> {};

TEST_P(AvEnd, TheAvSideEndsTheSessionWithItsReason) {
  core->Av().SetNoProgressLimit(std::chrono::milliseconds(50));
  auto peer = LogOn();
  ASSERT_NE(peer, nullptr);
  auto avPeer = av.Accept();
  ASSERT_NE(avPeer, nullptr);
  if (GetParam().close) avPeer->Close();
  EXPECT_TRUE(events.WaitFor(GetParam().line));
  EXPECT_TRUE(peer->WaitClosed());
  EXPECT_TRUE(Idle());
}

INSTANTIATE_TEST_SUITE_P(Streams, AvEnd,
                         ::testing::Values(AvEndCase{"Closed", true, "State:idle:closed-by-dvr"},
                                           AvEndCase{"Silent", false, "State:idle:silence"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(ConnectionTest, ConnectFailuresAreReported) {
  struct Case {
    const char* name;
    bool refuseCommandPort;
    std::uint16_t avPort;
    const char* line;
  };
  const Case cases[] = {
      {"CommandPort", true, av.Port(), "State:idle:connect-failed"},
      {"AvPort", false, RefusingPort(), "State:idle:av-failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDvr local;
    SessionSettings s = settings;
    // A port held bound with nobody listening: a released one could be given to a listener of
    // a test running beside this one.
    s.cmdPort = c.refuseCommandPort ? RefusingPort() : local.Port();
    s.avPort = c.avPort;
    ASSERT_TRUE(core->Connect(s));
    EXPECT_TRUE(events.WaitFor(c.line));
    EXPECT_TRUE(Idle());
    EXPECT_TRUE(core->SessionClosed());
  }
}

TEST_F(ConnectionTest, DisconnectCancelsAConnectThatHangs) {
  FakeDvr deaf(0);
  CommandClient filler;  // takes the one place in the listen queue
  filler.SetPorts(deaf.Port(), 0);
  ASSERT_EQ(filler.Connect("127.0.0.1", PortSelector::kCommand), 1);
  settings.cmdPort = deaf.Port();
  ASSERT_TRUE(core->Connect(settings));
  ASSERT_TRUE(events.WaitFor("State:connecting:operator"));
  core->Disconnect();
  // Far sooner than the system's connect time-out would end it.
  EXPECT_TRUE(Idle());
  EXPECT_TRUE(core->SessionClosed());
  EXPECT_EQ(events.Count("State:idle:connect-failed"), 0);
}

TEST_F(ConnectionTest, DisconnectCancelsAnAvConnectThatHangs) {
  FakeDvr deaf(0);
  CommandClient filler;
  filler.SetPorts(deaf.Port(), 0);
  ASSERT_EQ(filler.Connect("127.0.0.1", PortSelector::kCommand), 1);
  settings.avPort = deaf.Port();
  auto peer = Open();
  ASSERT_NE(peer, nullptr);
  core->Disconnect();
  EXPECT_TRUE(Idle());
  EXPECT_TRUE(peer->WaitClosed());
  EXPECT_EQ(events.Count("State:idle:av-failed"), 0);
}

// The periodic reconnection rebuilds the session whether it is open or the operator has closed
// it.
TEST_F(ConnectionTest, ReconnectBuildsTheSessionAgain) {
  for (const bool operatorClosedIt : {false, true}) {
    SCOPED_TRACE(operatorClosedIt ? "after operator disconnect" : "while logged on");
    events.Forget();
    auto first = LogOn();
    ASSERT_NE(first, nullptr);
    if (operatorClosedIt) core->Disconnect();
    core->ReconnectNow();
    EXPECT_TRUE(first->WaitClosed());
    auto second = dvr.Accept();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Request(*second, 24), kLogonRequest);
    EXPECT_TRUE(events.WaitFor("State:connecting:reconnect"));
    core->Disconnect();
    EXPECT_TRUE(Idle());
  }
}

// The periodic reconnection runs by itself once its period has passed after a connect.
TEST_F(ConnectionTest, ReconnectPeriodRunsOnTheLifecycleThread) {
  settings.reconnectPeriodMs = 1;
  auto first = Open();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->WaitClosed());
  auto second = dvr.Accept();
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(events.WaitFor("State:connecting:reconnect"));
  settings.reconnectPeriodMs = 0;
  core->Connect(settings);  // the operator's own settings end the periodic reconnection
  ASSERT_TRUE(events.WaitFor("State:connecting:operator", 2));
}

// The operator connects while a periodic reconnection is still in its pause: the operator's
// attempt runs, the reconnection is dropped, and the DVR sees one connection.
TEST_F(ConnectionTest, OperatorConnectReplacesAPendingReconnection) {
  timing.reconnectPauseMs = 60000;
  Make();
  auto first = LogOn();
  ASSERT_NE(first, nullptr);
  core->ReconnectNow();
  EXPECT_TRUE(first->WaitClosed());
  auto second = LogOn();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(dvr.Accept(100), nullptr);
  EXPECT_EQ(events.Count("State:connecting:reconnect"), 0);
  ExpectInStep(*second);
}

TEST_F(ConnectionTest, ReconnectGivesUpAfterFiveFailedLogons) {
  UseRacingClock();
  for (int attempt = 1; attempt <= Session::kMaxConnectFailures; ++attempt) {
    auto peer = Open();
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(events.WaitFor("State:idle:no-logon-reply", attempt));
  }
  EXPECT_EQ(core->Values().ConnectFailures(), 5);
  core->ReconnectNow();
  EXPECT_TRUE(events.WaitFor("State:idle:reconnect-gave-up"));
  EXPECT_TRUE(Idle());
  EXPECT_EQ(dvr.Accept(50), nullptr);
}

TEST_F(ConnectionTest, ConnectionCheckEndsASilentSessionWhoseDvrIsGone) {
  settings.connectionCheck = true;
  timing.checkPeriodMs = 1;
  timing.probeConnectLimitMs = 1000;
  Make();  // the probe port refuses
  // The check's first tick comes at once after the logon and may end the session before anyone
  // looks: the logon is answered, then only the end is waited for.
  auto peer = Open();
  ASSERT_NE(peer, nullptr);
  peer->Send(MakeReply(2, 2, 2, 1, 3, 16, 0));
  EXPECT_TRUE(events.WaitFor("State:idle:probe-failed"));
  EXPECT_TRUE(peer->WaitClosed());
}

TEST_F(ConnectionTest, ConnectionCheckKeepsASessionWhoseDvrAnswers) {
  settings.connectionCheck = true;
  // Ticks close together, but not so close that the probes fill the listener's queue while the
  // test takes them.
  timing.checkPeriodMs = 50;
  Make();
  FakeDvr probe(64);
  core->SetProbePort(probe.Port());
  auto peer = LogOn();
  ASSERT_NE(peer, nullptr);
  // Two probes a tick; several ticks pass and the session stays.
  for (int i = 0; i < 6; ++i) ASSERT_NE(probe.Accept(), nullptr);
  EXPECT_TRUE(core->LoggedOn());
  EXPECT_EQ(events.Count("State:idle:probe-failed"), 0);
  ExpectInStep(*peer);
}

TEST_F(ConnectionTest, ShutdownStopsThenEndsTheSessionTwice) {
  auto peer = LogOn();
  ASSERT_NE(peer, nullptr);
  core->Shutdown();
  EXPECT_EQ(Request(*peer), "AA AA 01 01 09 00 00 00 01 00 00 00 01 00 01 00");
  EXPECT_EQ(Request(*peer), "AA AA 01 01 19 00 00 00 01 00 00 00 01 00 01 00");
  EXPECT_EQ(Request(*peer), "AA AA 01 01 19 00 00 00 01 00 00 00 01 00 01 00");
  EXPECT_TRUE(peer->WaitClosed());
  EXPECT_TRUE(Idle());
  std::lock_guard lock(sleepMutex);
  EXPECT_EQ(sleeps, (std::vector<int>{500, 500, 100}));
}

TEST_F(ConnectionTest, SendCommandRules) {
  EXPECT_EQ(core->SendCommand(1, 1, 17, 1, 0), 0);  // nothing open
  auto peer = LogOn();
  ASSERT_NE(peer, nullptr);

  core->Values().SetViewMode(ViewMode::kFilePlay);
  EXPECT_EQ(core->SendCommand(1, 1, 128, 1, 0), 0);
  core->Values().SetViewMode(ViewMode::kLive);
  EXPECT_EQ(core->SendCommand(1, 1, 17, 1, 0), 16);
  // The suppressed request never reached the DVR: the next bytes are the recording start.
  EXPECT_EQ(Request(*peer), "AA AA 01 01 11 00 00 00 01 00 00 00 01 00 01 00");

  PlaybackSelection selection;
  selection.listKind = ListKind::kRecord;
  selection.entryIndex = 2;
  selection.entryTail = {0x11, 0x22, 0x33, 0x44};
  core->SetPlaybackSelection(selection);
  core->SetTransferOn(false);
  EXPECT_EQ(core->SendCommand(1, 5, 1, 0, 0), 24);
  EXPECT_TRUE(core->TransferOn());
  EXPECT_EQ(Request(*peer, 24),
            "AA AA 01 05 01 00 00 00 01 00 00 00 01 00 00 00 02 00 00 00 11 22 33 44");
}

// The race of a late teardown: the AV side ends session 1 and, while its teardown is held
// between stopping the AV side and closing the command connection, the operator connects
// again.  The new attempt waits for the teardown, logs on, and the old teardown closes only its
// own connection.
// A DVR that answers the logon before the lifecycle thread has gone on: the live transfer its
// reply starts stays on.
TEST_F(ConnectionTest, ALogonAnsweredAtOnceKeepsTheTransferOn) {
  HoldAt(LifecyclePoint::kLogonSent, 1);
  auto peer = Open();
  ASSERT_NE(peer, nullptr);
  ASSERT_TRUE(hold->WaitReached());
  peer->Send(MakeReply(2, 2, 2, 1, 3, 16, 0));
  EXPECT_EQ(Request(*peer), kPublicAddress);
  EXPECT_EQ(Request(*peer), kStartAllLive);
  EXPECT_TRUE(events.WaitFor("State:logged-on"));
  hold->Release();
  ASSERT_TRUE(core->WaitUntilStepsDone(std::chrono::milliseconds(testing::kFakeWaitMs)));
  EXPECT_TRUE(core->TransferOn());
}

TEST_F(ConnectionTest, ConnectDuringATeardownWaitsAndLogsOn) {
  auto first = LogOn();
  ASSERT_NE(first, nullptr);
  auto avPeer = av.Accept();
  ASSERT_NE(avPeer, nullptr);
  HoldAt(LifecyclePoint::kAvStopped, 1);
  avPeer->Close();
  ASSERT_TRUE(hold->WaitReached());
  ASSERT_TRUE(core->Connect(settings));
  EXPECT_EQ(dvr.Accept(100), nullptr);  // nothing connects while the teardown runs
  hold->Release();
  EXPECT_TRUE(first->WaitClosed());

  auto second = dvr.Accept();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Request(*second, 24), kLogonRequest);
  second->Send(MakeReply(2, 2, 2, 1, 3, 16, 0));
  EXPECT_EQ(Request(*second), kPublicAddress);
  EXPECT_TRUE(events.WaitFor("State:logged-on", 2));
  ExpectInStep(*second);
  EXPECT_EQ(events.Count("State:idle:closed-by-dvr"), 1);
}

// The same with the periodic reconnection instead of the operator.
TEST_F(ConnectionTest, ReconnectDuringATeardownWaitsAndLogsOn) {
  auto first = LogOn();
  ASSERT_NE(first, nullptr);
  auto avPeer = av.Accept();
  ASSERT_NE(avPeer, nullptr);
  HoldAt(LifecyclePoint::kTeardownBegun, 1);
  avPeer->Close();
  ASSERT_TRUE(hold->WaitReached());
  core->ReconnectNow();
  hold->Release();
  auto second = dvr.Accept();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Request(*second, 24), kLogonRequest);
  second->Send(MakeReply(2, 2, 2, 1, 3, 16, 0));
  EXPECT_TRUE(events.WaitFor("State:logged-on", 2));
  ExpectInStep(*second);
}

// The AV side ends its stream while the operator's Connect is tearing the session down: its
// request names the old attempt and never cancels the new attempt's connect.
TEST_F(ConnectionTest, AnAvEndDuringATeardownDoesNotCancelTheNextConnect) {
  auto first = LogOn();
  ASSERT_NE(first, nullptr);
  auto avPeer = av.Accept();
  ASSERT_NE(avPeer, nullptr);
  HoldAt(LifecyclePoint::kTeardownBegun, 1);
  ASSERT_TRUE(core->Connect(settings));
  ASSERT_TRUE(hold->WaitReached());
  // The receive loop sees the close and asks for the end before the teardown stops it.
  avPeer->Close();
  ASSERT_TRUE(WaitUntil([&] { return !core->Av().Running(); }));
  hold->Release();
  auto second = dvr.Accept();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Request(*second, 24), kLogonRequest);
  second->Send(MakeReply(2, 2, 2, 1, 3, 16, 0));
  EXPECT_TRUE(events.WaitFor("State:logged-on", 2));
  ExpectInStep(*second);
  EXPECT_EQ(events.Count("State:idle:closed-by-dvr"), 0);
}

// The AV connection closed by the peer while the core is being destroyed: the receive thread
// asks for the end, the destructor's teardown joins it, and nothing is touched after the core
// has gone (the sanitizers watch this test).
TEST_F(ConnectionTest, DestroyingTheCoreWhileTheAvSideEndsTheSession) {
  auto peer = LogOn();
  ASSERT_NE(peer, nullptr);
  auto avPeer = av.Accept();
  ASSERT_NE(avPeer, nullptr);
  HoldAt(LifecyclePoint::kTeardownBegun, 1);
  avPeer->Close();
  ASSERT_TRUE(hold->WaitReached());
  std::thread destroyer([&] { core.reset(); });
  hold->Release();
  destroyer.join();
  EXPECT_TRUE(peer->WaitClosed());
  EXPECT_EQ(events.Count("State:idle:closed-by-dvr"), 1);
}

}  // namespace
}  // namespace tessaly::link
