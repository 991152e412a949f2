#include "link/host_resolver.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tessaly::link {
namespace {

using namespace std::chrono_literals;

// Generous: only a broken resolver makes a test wait this long.
constexpr auto kGenerous = 30s;

// The look-up on names that never leave the machine.
struct LookUpCase {
  const char* name;
  std::string host;
  ResolveStatus status;
  const char* address;
};

class LookUpIpv4Test : public ::testing::TestWithParam<LookUpCase> {};

TEST_P(LookUpIpv4Test, AnswersWithTheFirstIpv4Address) {
  const ResolveResult r = LookUpIpv4(GetParam().host);
  EXPECT_EQ(r.status, GetParam().status);
  EXPECT_EQ(r.address, GetParam().address);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LookUpIpv4Test,
    ::testing::Values(
        LookUpCase{"dotted", "127.0.0.1", ResolveStatus::kResolved, "127.0.0.1"},
        LookUpCase{"localhost", "localhost", ResolveStatus::kResolved, "127.0.0.1"},
        LookUpCase{"empty", "", ResolveStatus::kNoHost, ""},
        // An embedded NUL would look up a shorter, different name.
        LookUpCase{"embeddedNul", std::string("127.0.0.1\0evil", 14), ResolveStatus::kNoHost, ""},
        // Longer than the field the name travels in.
        LookUpCase{"sixtyOneBytes", std::string(61, 'a'), ResolveStatus::kNoHost, ""}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ResolveResultTest, GivesAnAddressRecordOnlyWhenResolved) {
  sockaddr_in out{};
  ASSERT_TRUE((ResolveResult{ResolveStatus::kResolved, "10.1.2.3"}).ToSocketAddress(5001, out));
  EXPECT_EQ(out.sin_family, AF_INET);
  EXPECT_EQ(ntohs(out.sin_port), 5001);
  EXPECT_EQ(ntohl(out.sin_addr.s_addr), 0x0A010203u);
  sockaddr_in untouched{};
  EXPECT_FALSE((ResolveResult{ResolveStatus::kNoAddress, ""}).ToSocketAddress(1, untouched));
  EXPECT_FALSE((ResolveResult{ResolveStatus::kNoHost, "10.1.2.3"}).ToSocketAddress(1, untouched));
  EXPECT_EQ(untouched.sin_port, 0);
  EXPECT_TRUE(ResolveSocketAddress("127.0.0.1", 80, out));
  EXPECT_EQ(ntohl(out.sin_addr.s_addr), INADDR_LOOPBACK);
  EXPECT_FALSE(ResolveSocketAddress(nullptr, 80, out));
}

// A name service that answers from a table and can hold its answers back.
class GatedLookup {
 public:
  HostResolver::Lookup Function() {
    return [this](const std::string& host) {
      std::unique_lock lock(mutex_);
      ++entered_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return open_; });
      return host == "dvr.example" ? ResolveResult{ResolveStatus::kResolved, "192.0.2.7"}
                                   : ResolveResult{};
    };
  }
  void Hold() { Set(false); }
  void Release() { Set(true); }
  // Waits until `count` look-ups have begun.
  bool WaitEntered(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kGenerous, [&] { return entered_ >= count; });
  }

 private:
  void Set(bool open) {
    {
      std::lock_guard lock(mutex_);
      open_ = open;
    }
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = true;
  int entered_ = 0;
};

// Collects the answers callbacks receive, by host.
struct Answers {
  std::mutex mutex;
  std::condition_variable arrived;
  std::multimap<std::string, ResolveResult> received;

  HostResolver::Done For(const std::string& host) {
    return [this, host](const ResolveResult& r) {
      {
        std::lock_guard lock(mutex);
        received.emplace(host, r);
      }
      arrived.notify_all();
    };
  }
  bool WaitFor(const std::string& host) {
    std::unique_lock lock(mutex);
    return arrived.wait_for(lock, kGenerous, [&] { return received.count(host) > 0; });
  }
  std::size_t Count(const std::string& host) {
    std::lock_guard lock(mutex);
    return received.count(host);
  }
};

TEST(HostResolverTest, AnswersEachLookUpOnceInOrderAndDropsCancelledOnes) {
  // Declared before the resolver: its callbacks use them until the resolver is gone.
  GatedLookup service;
  Answers answers;
  HostResolver resolver(service.Function());
  service.Hold();
  const HostResolver::Ticket first = resolver.ResolveAsync("dvr.example", answers.For("first"));
  ASSERT_TRUE(service.WaitEntered(1));
  // Queued behind the held one: one is cancelled while it waits, the other while it runs.
  const HostResolver::Ticket queued = resolver.ResolveAsync("dvr.example", answers.For("queued"));
  EXPECT_NE(first, queued);
  resolver.Cancel(queued);
  resolver.Cancel(first);
  resolver.ResolveAsync("unknown.example", answers.For("last"));
  service.Release();
  ASSERT_TRUE(answers.WaitFor("last"));
  // The resolver answers in order, so anything still owed would have come before "last".
  EXPECT_EQ(answers.Count("first"), 0u);
  EXPECT_EQ(answers.Count("queued"), 0u);
  EXPECT_EQ(answers.received.find("last")->second.status, ResolveStatus::kNoHost);

  ASSERT_NE(resolver.ResolveAsync("dvr.example", answers.For("again")), 0u);
  ASSERT_TRUE(answers.WaitFor("again"));
  EXPECT_EQ(answers.received.find("again")->second.address, "192.0.2.7");
  resolver.Cancel(12345);  // unknown tickets are ignored
}

TEST(HostResolverTest, ABlockingLookUpEndsAtItsLimitOrWhenCancelledAndLateAnswersAreDropped) {
  GatedLookup service;
  HostResolver resolver(service.Function());
  service.Hold();
  // The limit is what ends it: the name service never answers while held.
  EXPECT_EQ(resolver.Resolve("dvr.example", 1ms).status, ResolveStatus::kNoHost);
  std::atomic<bool> cancel{false};
  auto cancelled = std::async(std::launch::async, [&] {
    return resolver.Resolve("dvr.example", 1h, [&] { return cancel.load(); });
  });
  ASSERT_TRUE(service.WaitEntered(1));
  cancel = true;
  ASSERT_EQ(cancelled.wait_for(kGenerous), std::future_status::ready);
  EXPECT_EQ(cancelled.get().status, ResolveStatus::kNoHost);
  service.Release();
  const ResolveResult answered = resolver.Resolve("dvr.example", kGenerous);
  EXPECT_TRUE(answered.Resolved());
  EXPECT_EQ(answered.address, "192.0.2.7");
}

TEST(HostResolverTest, CancelWaitsForACallbackThatIsRunning) {
  HostResolver resolver([](const std::string&) { return ResolveResult{}; });
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> finished{false};
  const HostResolver::Ticket ticket = resolver.ResolveAsync("x", [&](const ResolveResult&) {
    entered.set_value();
    released.wait();
    finished = true;
  });
  ASSERT_EQ(entered.get_future().wait_for(kGenerous), std::future_status::ready);
  auto cancelling = std::async(std::launch::async, [&] {
    resolver.Cancel(ticket);
    return finished.load();
  });
  release.set_value();
  ASSERT_EQ(cancelling.wait_for(kGenerous), std::future_status::ready);
  // Whenever Cancel came, it returned only with the callback done.
  EXPECT_TRUE(cancelling.get());
}

TEST(HostResolverTest, DestructionJoinsTheThreadOfAHeldLookUp) {
  GatedLookup service;
  Answers answers;
  auto resolver = std::make_unique<HostResolver>(service.Function());
  service.Hold();
  const HostResolver::Ticket running =
      resolver->ResolveAsync("dvr.example", answers.For("running"));
  ASSERT_TRUE(service.WaitEntered(1));
  resolver->Cancel(running);
  resolver->ResolveAsync("dvr.example", answers.For("waiting"));
  // The name service comes back while or before the destructor runs; either way the destructor
  // returns, with the thread joined.
  std::thread destroyer([&] { resolver.reset(); });
  service.Release();
  destroyer.join();
  EXPECT_EQ(answers.Count("running"), 0u);
  EXPECT_LE(answers.Count("waiting"), 1u);
}

}  // namespace
}  // namespace tessaly::link
