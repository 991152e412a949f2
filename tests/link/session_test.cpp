#include "link/session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "link/headless_session_observer.h"
#include "support/fake_dvr.h"
#include "support/fake_dvr_session.h"

namespace tessaly::link {
namespace {

using testing::FakeAv;
using testing::FakeDvr;
using testing::FakeDvrPeer;
using testing::Hex;
using testing::MakeCountReply;
using testing::MakeEntries;
using testing::MakeReply;
using testing::RecordingObserver;
using testing::WaitUntil;

// Admin with the 5-character password "pw123".
const char* const kLogonRequest =
    "AA AA 02 02 01 00 00 00 01 00 00 00 01 05 00 00 70 77 31 32 33 00 00 00";
const char* const kPublicAddress = "AA AA 01 01 29 00 00 00 01 00 00 00 01 00 01 00";
const char* const kStartAllLive = "AA AA 01 01 05 00 00 00 01 00 00 00 FF 00 FF 01";

std::string Request(FakeDvrPeer& peer, std::size_t length = 16) {
  return Hex(peer.Read(length));
}

class SessionTest : public ::testing::Test {
 protected:
  SessionTest() {
    timing.receive.pollSliceMs = 5;
    timing.relogonPauseMs = 0;
    timing.reconnectPauseMs = 0;
    timing.workerJoinLimitMs = 5000;
    timing.sleep = [this](int ms) {
      std::lock_guard lock(sleepMutex);
      sleeps.push_back(ms);
    };
    session.SetTiming(timing);
    settings.address = "127.0.0.1";
    settings.cmdPort = dvr.Port();
    settings.avPort = 1;
    settings.userIsAdmin = true;
    settings.password = "pw123";
  }

  // A clock that moves a second at every look, so the no-progress limit passes at once.
  void UseRacingClock() {
    timing.receive.pollSliceMs = 1;
    timing.receive.nowSeconds = [this] { return racingSeconds++; };
    session.SetTiming(timing);
  }

  // Connects and reads the logon request.
  std::unique_ptr<FakeDvrPeer> Open() {
    EXPECT_EQ(session.Connect(settings), 1);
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
    EXPECT_TRUE(WaitUntil([&] { return session.LoggedOn(); }));
    return peer;
  }

  // A reply the worker can only act on if every byte before it was consumed.
  void ExpectInStep(FakeDvrPeer& peer) {
    const int before = observer.Count("Indicator:DVR:on");
    peer.Send(MakeReply(1, 1, 18));
    EXPECT_TRUE(observer.WaitFor("Indicator:DVR:on", before + 1));
  }

  FakeDvr dvr;
  RecordingObserver observer;
  FakeAv av;
  SessionTiming timing;
  std::mutex sleepMutex;
  std::vector<int> sleeps;
  std::atomic<std::int64_t> racingSeconds{0};
  SessionSettings settings;
  Session session{observer, av};
};

struct LogonCase {
  const char* name;
  std::uint8_t result;  // byte 12
  std::uint8_t backup;  // byte 15
  const char* message;  // null when accepted
};

class LogonOutcome : public SessionTest, public ::testing::WithParamInterface<LogonCase> {};

TEST_P(LogonOutcome, AcceptsRefusesOrEnds) {
  const LogonCase& c = GetParam();
  settings.connectionCheck = true;
  std::atomic<int> videoSeenResets{0};
  session.SetVideoSeenReset([&] { ++videoSeenResets; });
  auto peer = Open();
  ASSERT_NE(peer, nullptr);
  peer->Send(MakeReply(2, 2, 2, c.result, 3, 16, c.backup));
  if (c.message == nullptr) {
    EXPECT_EQ(Request(*peer), kPublicAddress);
    EXPECT_EQ(Request(*peer), kStartAllLive);
    ASSERT_TRUE(WaitUntil([&] { return session.LoggedOn(); }));
    EXPECT_TRUE(observer.WaitFor("Title:Tessaly Console - 127.0.0.1"));
    EXPECT_TRUE(observer.WaitFor("Toggle:connected"));
    EXPECT_FALSE(session.SessionClosed());
    EXPECT_EQ(session.PtzChannel(), 0);
    EXPECT_EQ(observer.Count("ConnectionCheck:30000"), 1);
    EXPECT_EQ(videoSeenResets.load(), 1);
  } else {
    EXPECT_TRUE(observer.WaitFor(c.message));
    EXPECT_TRUE(peer->WaitClosed());
    EXPECT_TRUE(observer.WaitFor("WorkerEnded:52"));
    EXPECT_TRUE(session.SessionClosed());
    EXPECT_FALSE(session.LoggedOn());
    EXPECT_EQ(av.stops.load(), 1);
    EXPECT_EQ(session.ConnectFailures(), 0);
    EXPECT_EQ(observer.Count("ConnectionCheck:30000"), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, LogonOutcome,
    ::testing::Values(LogonCase{"ResultZero", 0, 0, nullptr}, LogonCase{"ResultOne", 1, 0, nullptr},
                      LogonCase{"Refused", 9, 0, "Message:349:Logon failed!"},
                      LogonCase{"BackupWinsOverAccept", 0, 2,
                                "Message:348:Network is closed while backup in DVR."},
                      LogonCase{"BackupWinsOverRefuse", 9, 2,
                                "Message:348:Network is closed while backup in DVR."}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct LayoutCase {
  std::uint8_t disks, channels;
  const char* diskLine;
  int channelCount;
};

class LogonLayout : public SessionTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(LogonLayout, TakesDisksAndChannelCount) {
  const LayoutCase& c = GetParam();
  auto peer = LogOn(c.channels, c.disks);
  ASSERT_NE(peer, nullptr);
  EXPECT_TRUE(observer.WaitFor(c.diskLine));
  EXPECT_TRUE(observer.WaitFor("Layout:" + std::to_string(c.channelCount)));
  EXPECT_EQ(session.ChannelCount(), c.channelCount);
  EXPECT_EQ(session.DvrDisks(), c.disks);
}

INSTANTIATE_TEST_SUITE_P(Replies, LogonLayout,
                         ::testing::Values(LayoutCase{3, 0, "Disks:Master,Slave,", 16},
                                           LayoutCase{1, 4, "Disks:Master,", 4},
                                           LayoutCase{2, 8, "Disks:Slave,", 8},
                                           LayoutCase{0, 9, "Disks:", 9}));

TEST_F(SessionTest, LiveStartAfterLogonAsksTheWindowForTheSelectedPane) {
  settings.oneChannelTransfer = true;
  observer.SetLiveView({true, 5, 3, false});
  auto peer = Open();
  ASSERT_NE(peer, nullptr);
  peer->Send(MakeReply(2, 2, 2, 1, 0, 8, 0));
  EXPECT_EQ(Request(*peer), kPublicAddress);
  // 8-channel DVR, side-by-side picture: channel 5 is sent as 10.
  EXPECT_EQ(Request(*peer), "AA AA 01 01 80 00 00 00 01 00 00 00 00 0A 00 01");
  EXPECT_TRUE(av.TransferOn());
}

struct ListCase {
  const char* name;
  std::uint8_t group;
  std::uint32_t count;
  std::uint32_t storedCount;
  const char* message;  // for an empty list
};

class ListCount : public SessionTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ListCount, StoresAtMostTheBufferAndStaysInStep) {
  const ListCase& c = GetParam();
  auto peer = LogOn();
  ASSERT_NE(peer, nullptr);
  const ListKind kind = c.group == 3 ? ListKind::kRecord : ListKind::kEvent;
  av.SetTransferOn(false);
  const std::vector<std::uint8_t> entries = MakeEntries(c.count, c.group);
  peer->Send(MakeCountReply(c.group, c.count));
  peer->Send(entries);
  ExpectInStep(*peer);

  EXPECT_EQ(session.ListCount(kind), c.storedCount);
  std::vector<std::uint8_t> stored(kListBufferBytes);
  ASSERT_EQ(session.CopyList(kind, stored.data(), stored.size()), kListBufferBytes);
  const std::string name = kind == ListKind::kRecord ? "record" : "event";
  if (c.count == 0) {
    EXPECT_EQ(observer.Count(c.message), 1);
    EXPECT_FALSE(session.ListWasReceived(kind));
    EXPECT_EQ(observer.Count("EnableList:" + name), 0);
  } else {
    EXPECT_TRUE(session.ListWasReceived(kind));
    EXPECT_EQ(observer.Count("ListReceived:" + name), 1);
    EXPECT_EQ(observer.Count("EnableList:" + name), 1);
    const std::size_t storedBytes = std::size_t{c.storedCount} * kListEntryBytes;
    EXPECT_TRUE(std::equal(stored.begin(), stored.begin() + storedBytes, entries.begin()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ListCount,
    ::testing::Values(ListCase{"RecordEmpty", 3, 0, 0, "Message:193:No Record Lists"},
                      ListCase{"EventEmpty", 4, 0, 0, "Message:194:No Event Lists"},
                      ListCase{"RecordFull", 3, 2000, 2000, nullptr},
                      ListCase{"RecordOneTooMany", 3, 2001, 2000, nullptr},
                      ListCase{"EventFarTooMany", 4, 2600, 2000, nullptr}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(SessionTest, FourChannelListsArriveInChunks) {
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

  EXPECT_EQ(session.ListCount(ListKind::kRecord), 60u);
  EXPECT_EQ(observer.Count("ListReceived:record"), 2);
  std::vector<std::uint8_t> stored(kListBufferBytes);
  session.CopyList(ListKind::kRecord, stored.data(), stored.size());
  EXPECT_TRUE(std::equal(first.begin(), first.end(), stored.begin() + 2400));
  EXPECT_TRUE(std::all_of(stored.begin() + 2560, stored.begin() + 31200,
                          [](std::uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::equal(last.begin(), last.begin() + 800, stored.begin() + 31200));
}

TEST_F(SessionTest, StrayChunkOfALargerDvrIsConsumed) {
  auto peer = LogOn(16);
  ASSERT_NE(peer, nullptr);
  peer->Send(MakeReply(1, 4, 5, 0, 20));
  peer->Send(MakeEntries(20, 3));
  ExpectInStep(*peer);
  EXPECT_FALSE(session.ListWasReceived(ListKind::kEvent));
}

TEST_F(SessionTest, IgnoredAndUnknownRepliesAreConsumed) {
  auto peer = LogOn();
  ASSERT_NE(peer, nullptr);
  observer.Forget();
  peer->Send(MakeReply(3, 1, 2, 1));   // kind 3
  peer->Send(MakeReply(7, 1, 2, 2));   // unknown kind
  peer->Send(MakeReply(2, 2, 4, 9));   // kind 2 that is not a logon reply
  peer->Send(MakeReply(1, 9, 2, 2));   // unknown group
  peer->Send(MakeReply(1, 1, 30, 2));  // an answer without action
  ExpectInStep(*peer);
  EXPECT_TRUE(session.LoggedOn());
  EXPECT_FALSE(session.SessionClosed());
  for (const std::string& line : observer.Lines()) {
    EXPECT_EQ(line.rfind("Message:", 0), std::string::npos) << line;
  }
}

struct ControlReplyCase {
  const char* name;
  ViewMode viewMode;
  bool ptzShown;
  std::uint8_t group, code, status;
  std::vector<std::string> shown;   // window calls the reply makes
  std::vector<std::string> absent;  // and calls it must not make
};

const char* const kPtzModeMessage =
    "Message:351:DVR is entering PTZ control mode, please try it later.";

class ControlReply : public SessionTest, public ::testing::WithParamInterface<ControlReplyCase> {};

TEST_P(ControlReply, ActsOnTheWindow) {
  const ControlReplyCase& c = GetParam();
  auto peer = LogOn();
  ASSERT_NE(peer, nullptr);
  observer.SetLiveView({false, 0, 0, c.ptzShown});
  session.SetViewMode(c.viewMode);
  av.SetTransferOn(false);
  observer.Forget();
  peer->Send(MakeReply(1, c.group, c.code, c.status));
  // An empty event list: a marker none of the cases makes, answered only after the reply above.
  peer->Send(MakeCountReply(4, 0));
  ASSERT_TRUE(observer.WaitFor("Message:194:No Event Lists"));
  for (const std::string& line : c.shown) EXPECT_EQ(observer.Count(line), 1) << line;
  for (const std::string& line : c.absent) EXPECT_EQ(observer.Count(line), 0) << line;
  EXPECT_TRUE(session.LoggedOn());
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ControlReply,
    ::testing::Values(
        ControlReplyCase{"Recording", ViewMode::kLive, false, 1, 2, 1, {"Indicator:DVR:on"}, {}},
        ControlReplyCase{
            "NotRecording", ViewMode::kLive, false, 1, 2, 9, {"Indicator:DVR:off"}, {}},
        ControlReplyCase{"PtzModeHidesShownControls",
                         ViewMode::kLive,
                         true,
                         1,
                         2,
                         4,
                         {"Ptz:hidden", kPtzModeMessage},
                         {}},
        ControlReplyCase{"PtzModeWithControlsHidden",
                         ViewMode::kLive,
                         false,
                         1,
                         2,
                         4,
                         {},
                         {"Ptz:hidden", kPtzModeMessage}},
        ControlReplyCase{"PtzModeDuringPlayback",
                         ViewMode::kPlayBack,
                         false,
                         1,
                         2,
                         3,
                         {"StopRemotePlayback", "ClosePlayBack", "CloseSearchProgress",
                          kPtzModeMessage, "ClearPanes"},
                         {}},
        ControlReplyCase{"PtzModeOutsidePlayback",
                         ViewMode::kLive,
                         false,
                         1,
                         2,
                         3,
                         {},
                         {"StopRemotePlayback", kPtzModeMessage}},
        ControlReplyCase{"StartAnswerShowsPtzToAdmin",
                         ViewMode::kLive,
                         false,
                         1,
                         6,
                         1,
                         {"Ptz:shown", "Indicator:DVR:on", "Enable:Setting,LivePlay,"},
                         {}},
        ControlReplyCase{"StartAnswerKeepsShownPtz",
                         ViewMode::kLive,
                         true,
                         1,
                         6,
                         9,
                         {"Indicator:DVR:off"},
                         {"Ptz:shown", "Ptz:hidden"}},
        ControlReplyCase{
            "StartAnswerInPtzMode", ViewMode::kLive, true, 1, 6, 4, {"Ptz:hidden"}, {"Ptz:shown"}},
        ControlReplyCase{"StartAnswerOutsideLive",
                         ViewMode::kPlayBack,
                         false,
                         1,
                         6,
                         3,
                         {"Ptz:hidden", "CloseSearchProgress"},
                         {}},
        ControlReplyCase{
            "StopAnswer", ViewMode::kLive, false, 1, 10, 0, {"Enable:Setting,LivePlay,"}, {}},
        ControlReplyCase{"ListEntryInactive",
                         ViewMode::kPlayBack,
                         false,
                         5,
                         2,
                         1,
                         {"Message:195:The list is inactive, please check the list again."},
                         {}},
        ControlReplyCase{"SearchOk",
                         ViewMode::kPlayBack,
                         false,
                         6,
                         2,
                         0,
                         {"CloseSearchProgress", "Message:196:search ok."},
                         {"StopRemotePlayback"}},
        ControlReplyCase{"SearchFail",
                         ViewMode::kPlayBack,
                         false,
                         6,
                         2,
                         3,
                         {"CloseSearchProgress", "StopRemotePlayback", "Message:197:search fail."},
                         {}},
        ControlReplyCase{"SearchStopAnswer",
                         ViewMode::kPlayBack,
                         false,
                         6,
                         6,
                         0,
                         {"CloseSearchProgress"},
                         {"Message:196:search ok."}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(SessionTest, StartAndStopAnswersSetTransferOn) {
  auto peer = LogOn();
  ASSERT_NE(peer, nullptr);
  av.SetTransferOn(false);
  // Status 0 leaves the DVR indicator alone: ExpectInStep's marker turns it on, and a status of 1
  // here would satisfy the marker before the answer has set transferOn.
  peer->Send(MakeReply(1, 1, 6, 0));
  ExpectInStep(*peer);
  EXPECT_TRUE(av.TransferOn());
  peer->Send(MakeReply(1, 1, 10));
  ExpectInStep(*peer);
  EXPECT_FALSE(av.TransferOn());
}

// The answer to code 5 can carry status 2 (backing up): the session ends and its transfer with it.
TEST_F(SessionTest, StartAnswerWithBackupStatusEndsTheSession) {
  auto peer = LogOn();
  ASSERT_NE(peer, nullptr);
  peer->Send(MakeReply(1, 1, 6, 2));
  EXPECT_TRUE(observer.WaitFor("Message:348:Network is closed while backup in DVR."));
  EXPECT_TRUE(observer.WaitFor("CloseSearchProgress"));
  EXPECT_TRUE(peer->WaitClosed());
  EXPECT_TRUE(WaitUntil([&] { return session.RunningWorkers() == 0; }));
  EXPECT_TRUE(session.SessionClosed());
  EXPECT_FALSE(av.TransferOn());
}

TEST_F(SessionTest, SessionCloseNoticeLogsOnAgainWithOneWorker) {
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
  EXPECT_TRUE(WaitUntil([&] { return session.LoggedOn() && session.RunningWorkers() == 1; }));
  EXPECT_EQ(av.starts.load(), 2);
  ExpectInStep(*second);
  EXPECT_EQ(observer.Count("Indicator:DVR:on"), 1);
}

TEST_F(SessionTest, ReLogonThatCannotConnectLeavesTheSessionClosedQuietly) {
  auto first = LogOn();
  ASSERT_NE(first, nullptr);
  dvr.StopListening();  // the accepted connection stays; a new one is refused
  first->Send(MakeReply(9, 0, 0));
  EXPECT_TRUE(first->WaitClosed());
  EXPECT_TRUE(WaitUntil([&] { return session.RunningWorkers() == 0; }));
  EXPECT_TRUE(session.SessionClosed());
  EXPECT_FALSE(session.LoggedOn());
  EXPECT_EQ(observer.Count("Message:347:ConnectSocket failed!"), 0);
  EXPECT_EQ(av.starts.load(), 1);
}

struct EndCase {
  const char* name;
  bool dvrCloses;  // else the DVR stays silent
  const char* ended;
  bool sessionClosed;
  int failures;
};

class EndBeforeLogon : public SessionTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndBeforeLogon, ClosingDiffersFromSilence) {
  const EndCase& c = GetParam();
  if (!c.dvrCloses) UseRacingClock();
  auto peer = Open();
  ASSERT_NE(peer, nullptr);
  if (c.dvrCloses) peer->Close();
  EXPECT_TRUE(observer.WaitFor(c.ended));
  EXPECT_TRUE(WaitUntil([&] { return session.RunningWorkers() == 0; }));
  EXPECT_EQ(session.SessionClosed(), c.sessionClosed);
  EXPECT_EQ(session.ConnectFailures(), c.failures);
  for (const std::string& line : observer.Lines()) {
    EXPECT_EQ(line.rfind("Message:", 0), std::string::npos) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(Reads, EndBeforeLogon,
                         ::testing::Values(EndCase{"DvrCloses", true, "WorkerEnded:0", false, 0},
                                           EndCase{"DvrSilent", false, "WorkerEnded:-1", true, 1}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Once the logon reply is handled the DVR may stay silent as long as it likes: the same racing
// clock that ends a silent logon in moments leaves a logged-on session open.
TEST_F(SessionTest, SilenceAfterLogonKeepsTheSession) {
  UseRacingClock();
  auto peer = LogOn();
  ASSERT_NE(peer, nullptr);
  const std::int64_t start = racingSeconds.load();
  ASSERT_TRUE(WaitUntil([&] { return racingSeconds.load() - start > 120; }));
  ExpectInStep(*peer);
  EXPECT_TRUE(session.LoggedOn());
  EXPECT_EQ(session.RunningWorkers(), 1u);
  EXPECT_EQ(observer.Count("WorkerEnded:-1"), 0);
}

TEST_F(SessionTest, DisconnectTwiceActsOnceAndJoinsTheWorker) {
  auto peer = LogOn();
  ASSERT_NE(peer, nullptr);
  observer.Forget();
  session.Disconnect();
  EXPECT_EQ(session.RunningWorkers(), 0u);
  session.Disconnect();
  EXPECT_TRUE(session.SessionClosed());
  EXPECT_FALSE(session.LoggedOn());
  EXPECT_EQ(observer.Count("Title:Tessaly Console"), 1);
  EXPECT_EQ(observer.Count("Toggle:idle"), 1);
  EXPECT_EQ(av.stops.load(), 1);
  EXPECT_FALSE(av.TransferOn());
  EXPECT_TRUE(peer->WaitClosed());
  // 0 when the shutdown woke its read, 52 when it saw the closed session between replies.
  EXPECT_EQ(observer.Count("WorkerEnded:0") + observer.Count("WorkerEnded:52"), 1);
}

// The operator, the AV receive thread and the worker (a backup notice) may all end the session
// at once: it ends once, and every thread returns.
TEST_F(SessionTest, DisconnectFromSeveralThreadsAtOnceActsOnce) {
  auto peer = LogOn();
  ASSERT_NE(peer, nullptr);
  observer.Forget();
  peer->Send(MakeReply(1, 1, 2, 2));
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) threads.emplace_back([&] { session.Disconnect(); });
  for (std::thread& thread : threads) thread.join();
  EXPECT_TRUE(WaitUntil([&] { return session.RunningWorkers() == 0; }));
  EXPECT_TRUE(session.SessionClosed());
  EXPECT_FALSE(session.LoggedOn());
  EXPECT_EQ(observer.Count("Title:Tessaly Console"), 1);
  EXPECT_EQ(observer.Count("Toggle:idle"), 1);
  EXPECT_EQ(av.stops.load(), 1);
  EXPECT_TRUE(peer->WaitClosed());
}

// An exception out of a window call on the worker ends that worker as a failed read does; it
// does not end the process.
TEST(SessionFault, AnExceptionOnTheWorkerEndsOnlyTheWorker) {
  class ThrowingWindow final : public HeadlessSessionObserver {
   public:
    void LayOutPanes(int) override { throw std::runtime_error("no panes"); }
    void WorkerEnded(int result) override { ended = result; }
    std::atomic<int> ended{1};
  };
  ThrowingWindow window;
  FakeAv av;
  FakeDvr dvr;
  Session session(window, av);
  SessionSettings settings;
  settings.address = "127.0.0.1";
  settings.cmdPort = dvr.Port();
  ASSERT_EQ(session.Connect(settings), 1);
  auto peer = dvr.Accept();
  ASSERT_NE(peer, nullptr);
  peer->Read(24);
  peer->Send(MakeReply(2, 2, 2, 1, 0, 16, 0));
  EXPECT_TRUE(WaitUntil([&] { return session.RunningWorkers() == 0; }));
  EXPECT_EQ(window.ended.load(), Session::kWorkerFault);
}

TEST_F(SessionTest, BackupNoticeEndsTheSessionFromTheWorker) {
  auto peer = LogOn();
  ASSERT_NE(peer, nullptr);
  peer->Send(MakeReply(1, 1, 2, 2));
  EXPECT_TRUE(observer.WaitFor("Message:348:Network is closed while backup in DVR."));
  EXPECT_TRUE(observer.WaitFor("CloseSearchProgress"));
  EXPECT_TRUE(peer->WaitClosed());
  EXPECT_TRUE(WaitUntil([&] { return session.RunningWorkers() == 0; }));
  EXPECT_TRUE(session.SessionClosed());
  EXPECT_FALSE(session.LoggedOn());
}

TEST_F(SessionTest, ConnectFailuresAreShown) {
  struct Case {
    const char* name;
    bool refuseCommandPort;
    AvControl::StartResult av;
    const char* message;
  };
  const Case cases[] = {
      {"CommandPort", true, AvControl::StartResult::kStarted, "Message:347:ConnectSocket failed!"},
      {"AvPort", false, AvControl::StartResult::kConnectFailed,
       "Message:352:Can not connect to the VideoSocket daemon. Try it later on!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDvr local;
    SessionSettings s = settings;
    s.cmdPort = local.Port();
    if (c.refuseCommandPort) local.StopListening();
    av.startResult = c.av;
    ASSERT_EQ(session.Connect(s), 1);
    EXPECT_TRUE(observer.WaitFor(c.message));
    EXPECT_TRUE(WaitUntil([&] { return session.RunningWorkers() == 0; }));
    EXPECT_TRUE(session.SessionClosed());
  }
}

TEST_F(SessionTest, DisconnectCancelsAConnectThatHangs) {
  FakeDvr deaf(0);
  CommandClient filler;  // takes the one place in the listen queue
  filler.SetPorts(deaf.Port(), 0);
  ASSERT_EQ(filler.Connect("127.0.0.1", PortSelector::kCommand), 1);
  settings.cmdPort = deaf.Port();
  ASSERT_EQ(session.Connect(settings), 1);
  EXPECT_EQ(session.Connect(settings), 0);  // one attempt at a time
  session.Disconnect();
  // Far sooner than the system's connect time-out would end it.
  EXPECT_TRUE(WaitUntil([&] { return session.RunningWorkers() == 0; }, 2000));
  EXPECT_TRUE(session.SessionClosed());
  EXPECT_EQ(observer.Count("Message:347:ConnectSocket failed!"), 0);
  EXPECT_EQ(av.starts.load(), 0);
}

// Timer 5 rebuilds the session whether it is open or the operator has closed it.
TEST_F(SessionTest, ReconnectTickBuildsTheSessionAgain) {
  settings.reconnectPeriodMs = 120000;
  for (const bool operatorClosedIt : {false, true}) {
    SCOPED_TRACE(operatorClosedIt ? "after operator disconnect" : "while logged on");
    observer.Forget();
    auto first = LogOn();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(observer.WaitFor("StartReconnect:120000"));
    if (operatorClosedIt) session.OperatorDisconnect();
    session.ReconnectTick();
    EXPECT_EQ(observer.Count("StopReconnect"), 1);
    EXPECT_TRUE(first->WaitClosed());
    auto second = dvr.Accept();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Request(*second, 24), kLogonRequest);
    EXPECT_TRUE(observer.WaitFor("ResetSplitStarts"));
    EXPECT_TRUE(observer.WaitFor("StartReconnect:120000", 2));
    EXPECT_FALSE(session.SessionClosed());
    session.Disconnect();
  }
}

// A tick that comes while the worker of the old session is still busy (its AV connect has not
// returned) waits for that worker instead of giving the periodic reconnection up, and the new
// connection is read by one worker only.
TEST_F(SessionTest, ReconnectTickWaitsForABusyWorker) {
  timing.workerJoinLimitMs = 20;
  timing.workerReapLimitMs = 20;
  session.SetTiming(timing);
  settings.reconnectPeriodMs = 60000;
  av.HoldStart();
  auto first = Open();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return av.heldStarts.load() == 1; }));

  session.ReconnectTick();
  EXPECT_TRUE(first->WaitClosed());
  EXPECT_EQ(dvr.Accept(100), nullptr);  // not while the old worker runs
  av.ReleaseStart();

  auto second = dvr.Accept();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Request(*second, 24), kLogonRequest);
  second->Send(MakeReply(2, 2, 2, 1, 3, 16, 0));
  EXPECT_EQ(Request(*second), kPublicAddress);
  EXPECT_TRUE(WaitUntil([&] { return session.LoggedOn() && session.RunningWorkers() == 1; }));
  EXPECT_TRUE(observer.WaitFor("StartReconnect:60000"));
  ExpectInStep(*second);
}

// The operator connects while a periodic reconnection is still in its pause: the operator's
// attempt runs, the reconnection is dropped, and the DVR sees one connection.
TEST_F(SessionTest, OperatorConnectReplacesAPendingReconnection) {
  timing.reconnectPauseMs = 60000;
  session.SetTiming(timing);
  auto first = LogOn();
  ASSERT_NE(first, nullptr);
  session.ReconnectTick();
  EXPECT_TRUE(first->WaitClosed());
  ASSERT_EQ(session.RunningWorkers(), 1u);  // the reconnection, pausing

  auto second = LogOn();
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(WaitUntil([&] { return session.RunningWorkers() == 1; }));
  EXPECT_EQ(dvr.Accept(100), nullptr);
  ExpectInStep(*second);
}

TEST_F(SessionTest, ReconnectGivesUpAfterFiveFailedLogons) {
  UseRacingClock();
  for (int attempt = 1; attempt <= Session::kMaxConnectFailures; ++attempt) {
    auto peer = Open();
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(observer.WaitFor("WorkerEnded:-1", attempt));
    ASSERT_TRUE(WaitUntil([&] { return session.RunningWorkers() == 0; }));
  }
  EXPECT_EQ(session.ConnectFailures(), 5);
  session.ReconnectTick();
  EXPECT_EQ(observer.Count("Message:350:Connection failed!"), 1);
  EXPECT_EQ(session.RunningWorkers(), 0u);
  EXPECT_TRUE(session.SessionClosed());
}

TEST_F(SessionTest, ShutdownStopsThenEndsTheSessionTwice) {
  auto peer = LogOn();
  ASSERT_NE(peer, nullptr);
  session.Shutdown();
  EXPECT_EQ(Request(*peer), "AA AA 01 01 09 00 00 00 01 00 00 00 01 00 01 00");
  EXPECT_EQ(Request(*peer), "AA AA 01 01 19 00 00 00 01 00 00 00 01 00 01 00");
  EXPECT_EQ(Request(*peer), "AA AA 01 01 19 00 00 00 01 00 00 00 01 00 01 00");
  EXPECT_TRUE(peer->WaitClosed());
  EXPECT_TRUE(session.SessionClosed());
  std::lock_guard lock(sleepMutex);
  EXPECT_EQ(sleeps, (std::vector<int>{500, 500, 100}));
}

TEST_F(SessionTest, SendCommandRules) {
  EXPECT_EQ(session.SendCommand(1, 1, 17, 1, 0), 0);  // nothing open
  auto peer = LogOn();
  ASSERT_NE(peer, nullptr);

  session.SetViewMode(ViewMode::kFilePlay);
  EXPECT_EQ(session.SendCommand(1, 1, 128, 1, 0), 0);
  session.SetViewMode(ViewMode::kLive);
  EXPECT_EQ(session.SendCommand(1, 1, 17, 1, 0), 16);
  // The suppressed request never reached the DVR: the next bytes are the recording start.
  EXPECT_EQ(Request(*peer), "AA AA 01 01 11 00 00 00 01 00 00 00 01 00 01 00");

  PlaybackSelection selection;
  selection.listKind = ListKind::kRecord;
  selection.entryIndex = 2;
  selection.entryTail = {0x11, 0x22, 0x33, 0x44};
  session.SetPlaybackSelection(selection);
  av.SetTransferOn(false);
  EXPECT_EQ(session.SendCommand(1, 5, 1, 0, 0), 24);
  EXPECT_TRUE(av.TransferOn());
  EXPECT_EQ(Request(*peer, 24),
            "AA AA 01 05 01 00 00 00 01 00 00 00 01 00 00 00 02 00 00 00 11 22 33 44");
}

}  // namespace
}  // namespace tessaly::link
