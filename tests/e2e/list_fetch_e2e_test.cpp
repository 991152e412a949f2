// Fetching the DVR's lists without a window, against the simulator: whole lists on units that
// send them with their count and on 4-channel units that send pages of 50, and empty lists.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/connection.h"
#include "link/list_fetch.h"
#include "media/record_list.h"
#include "support/dvrsim_process.h"
#include "support/fake_av_dvr.h"

namespace tessaly::link {
namespace {

using tessaly::testing::DvrSimProcess;

constexpr std::chrono::milliseconds kLimit{10000};

// What a program without a window does with the core's events: only the lists matter here.
class ListEvents final : public IgnoredConnectionEvents {
 public:
  void ListArrived(const ListArrival& arrival) override { wait.Arrived(arrival); }
  ListWait wait;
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
    const auto until = std::chrono::steady_clock::now() + kLimit;
    while (!core.LoggedOn() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return core.LoggedOn();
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
  ListWait::Result result;
  std::size_t entries;
};

TEST(ListFetchE2e, ListsArriveWholeOrEmpty) {
  const std::vector<Case> cases = {
      {"16-channel records", {"--channels", "16"}, ListKind::kRecord, 0, ListWait::Result::kWhole,
       24},
      {"16-channel slave events", {"--channels", "16"}, ListKind::kEvent, 1,
       ListWait::Result::kWhole, 20},
      {"4-channel events in pages",
       {"--channels", "4", "--set", "events=master 120"},
       ListKind::kEvent,
       0,
       ListWait::Result::kWhole,
       120},
      {"4-channel full list", {"--channels", "4", "--set", "records=master 2000"},
       ListKind::kRecord, 0, ListWait::Result::kWhole, 2000},
      {"empty", {"--channels", "16", "--set", "clear-lists="}, ListKind::kRecord, 0,
       ListWait::Result::kEmpty, 0},
      {"4-channel empty", {"--channels", "4", "--set", "clear-lists="}, ListKind::kEvent, 0,
       ListWait::Result::kEmpty, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.args);
    ASSERT_TRUE(f.LogOn()) << f.sim.StartError();
    const FetchedList list = FetchList(f.core, f.events.wait, c.kind, c.disk, kLimit);
    EXPECT_EQ(list.result, c.result);
    ASSERT_EQ(list.Entries(), c.entries);
    if (c.entries == 0) continue;
    // Every entry is a real moment, the last one too: nothing was left unfilled.
    const std::uint8_t* last = list.bytes.data() + (c.entries - 1) * kListEntryBytes;
    const media::ListTime time = c.kind == ListKind::kRecord
                                     ? media::ParseRecordEntry(last).start
                                     : media::ParseEventEntry(last).time;
    EXPECT_TRUE(media::IsoListTime(time).has_value());
  }
}

}  // namespace
}  // namespace tessaly::link
