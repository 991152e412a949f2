// Remote playback without a window, against the simulator: whole lists on units that send them
// with their count and on 4-channel units that send pages of 50, empty lists, time searches that
// the DVR answers or fails or that no record covers, and an entry the DVR calls inactive.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/connection.h"
#include "media/list_fetch.h"
#include "media/playback_start.h"
#include "media/record_list.h"
#include "support/dvrsim_process.h"
#include "support/fake_av_dvr.h"

namespace tessaly::link {
namespace {

using tessaly::testing::DvrSimProcess;

constexpr std::chrono::milliseconds kLimit{10000};

// What a program without a window does with the core's events: the logon and the lists.
class ListEvents final : public IgnoredConnectionEvents {
 public:
  void StateChanged(const ConnectionStatus& status) override {
    if (status.state != ConnectionState::kLoggedOn) return;
    {
      std::lock_guard lock(mutex_);
      loggedOn_ = true;
    }
    changed_.notify_all();
  }
  bool WaitLoggedOn(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return loggedOn_; });
  }
  void ListArrived(const ListArrival& arrival) override { wait.Arrived(arrival); }
  void SearchAnswered(SearchAnswer answer) override { answers.Answered(answer); }
  void ListEntryInactive() override { answers.EntryInactive(); }
  media::ListWait wait;
  media::PlaybackWait answers;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool loggedOn_ = false;
};

struct Fixture {
  explicit Fixture(std::vector<std::string> args) : sim(std::move(args)) {}
  bool LogOn() {
    if (!sim.Started()) return false;
    SessionTiming timing;
    timing.sleep = [](int) {};
    core.SetTiming(timing);
    SessionSettings settings;
    settings.address = "127.0.0.1";
    settings.cmdPort = static_cast<std::uint16_t>(sim.CmdPort());
    settings.avPort = static_cast<std::uint16_t>(sim.AvPort());
    settings.userIsAdmin = true;
    if (!core.Connect(settings)) return false;
    return events.WaitLoggedOn(kLimit);
  }
  DvrSimProcess sim;
  ListEvents events;
  testing::FakeSink sink;
  Connection core{events, sink};
};

struct Case {
  const char* name;
  std::vector<std::string> args;
  ListKind kind;
  int disk;
  media::ListWait::Result result;
  std::size_t entries;
};

TEST(RemotePlaybackE2e, ListsArriveWholeOrEmpty) {
  const std::vector<Case> cases = {
      {"16-channel records",
       {"--channels", "16"},
       ListKind::kRecord,
       0,
       media::ListWait::Result::kWhole,
       24},
      {"16-channel slave events",
       {"--channels", "16"},
       ListKind::kEvent,
       1,
       media::ListWait::Result::kWhole,
       20},
      {"4-channel events in pages",
       {"--channels", "4", "--set", "events=master 120"},
       ListKind::kEvent,
       0,
       media::ListWait::Result::kWhole,
       120},
      {"4-channel full list",
       {"--channels", "4", "--set", "records=master 2000"},
       ListKind::kRecord,
       0,
       media::ListWait::Result::kWhole,
       2000},
      {"empty",
       {"--channels", "16", "--set", "clear-lists="},
       ListKind::kRecord,
       0,
       media::ListWait::Result::kEmpty,
       0},
      {"4-channel empty",
       {"--channels", "4", "--set", "clear-lists="},
       ListKind::kEvent,
       0,
       media::ListWait::Result::kEmpty,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.args);
    ASSERT_TRUE(f.LogOn()) << f.sim.StartError();
    const media::FetchedList list = media::FetchList(f.core, f.events.wait, c.kind, c.disk, kLimit);
    EXPECT_EQ(list.result, c.result);
    ASSERT_EQ(list.Entries(), c.entries);
    if (c.entries == 0) continue;
    // Every entry is a real moment, the last one too: nothing was left unfilled.
    const std::uint8_t* last = list.bytes.data() + (c.entries - 1) * kListEntryBytes;
    const media::ListTime time = c.kind == ListKind::kRecord ? media::ParseRecordEntry(last).start
                                                             : media::ParseEventEntry(last).time;
    EXPECT_TRUE(media::IsoListTime(time).has_value());
  }
}

bool Sent(const DvrSimProcess& sim, int group, int code) {
  const auto requests = sim.Requests();
  return std::any_of(requests.begin(), requests.end(), [&](const std::vector<std::uint8_t>& r) {
    return r.size() > 4 && r[2] == 1 && r[3] == group && r[4] == code;
  });
}

// The simulator's clock makes its lists known: 24 hourly records on the master disk, record i
// from 2008-03-04 12:00:00 + i hours, 3599 s each.
const char* const kClock = "clock=2008-03-05 12:00:00";

TEST(RemotePlaybackE2e, TimeSearchFindsTheCoveringRecordAndReportsTheAnswer) {
  struct SearchCase {
    const char* name;
    std::vector<std::string> args;
    media::SearchMoment at;
    media::SearchOutcome outcome;
    std::uint32_t entry;
  };
  const std::vector<SearchCase> cases = {
      {"found", {}, {2008, 3, 5, 10, 30, 0}, media::SearchOutcome::kOk, 22},
      {"the end of a record", {}, {2008, 3, 4, 12, 59, 59}, media::SearchOutcome::kOk, 0},
      {"failed",
       {"--set", "search-result=fail"},
       {2008, 3, 5, 10, 30, 0},
       media::SearchOutcome::kFail,
       22},
      {"no record", {}, {2008, 3, 6, 1, 0, 0}, media::SearchOutcome::kNoRecord, 0},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--set", kClock, "--set", "search-delay-ms=0"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Fixture f(args);
    ASSERT_TRUE(f.LogOn()) << f.sim.StartError();
    const media::SearchResult result =
        media::SearchByTime(f.core, f.events.wait, f.events.answers, 0, c.at, kLimit);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.entry, c.entry);
    // A moment no record covers is not asked for.
    EXPECT_EQ(Sent(f.sim, 6, 1), c.outcome != media::SearchOutcome::kNoRecord);
  }
}

TEST(RemotePlaybackE2e, AnEntryTheDvrCallsInactiveIsReported) {
  Fixture f({"--set", "list-result=1"});
  ASSERT_TRUE(f.LogOn()) << f.sim.StartError();
  const media::FetchedList list =
      media::FetchList(f.core, f.events.wait, ListKind::kEvent, 0, kLimit);
  ASSERT_EQ(list.Entries(), 40u);
  EXPECT_FALSE(media::PlayEntry(f.core, f.events.answers, ListKind::kEvent, 0, list, 40));
  ASSERT_TRUE(media::PlayEntry(f.core, f.events.answers, ListKind::kEvent, 0, list, 39));
  EXPECT_TRUE(f.events.answers.WaitForInactive(kLimit));
}

}  // namespace
}  // namespace tessaly::link
