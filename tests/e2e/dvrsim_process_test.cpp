// The simulator as other end-to-end tests use it: started through DvrSimProcess, driven over
// raw loopback sockets (no client code), its request log read back.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "support/dvrsim_process.h"

namespace tessaly::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

class Socket {
 public:
  explicit Socket(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~Socket() { ::close(fd_); }
  bool connected() const { return connected_; }
  void Send(const Bytes& bytes) {
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  }
  // Reads exactly n bytes or fails after timeoutMs.
  Bytes Read(std::size_t n, int timeoutMs = 5000) {
    Bytes out;
    while (out.size() < n) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, timeoutMs) <= 0) break;
      std::uint8_t chunk[65536];
      const ssize_t got = ::recv(fd_, chunk, std::min(sizeof chunk, n - out.size()), 0);
      if (got <= 0) break;
      out.insert(out.end(), chunk, chunk + got);
    }
    return out;
  }

 private:
  int fd_;
  bool connected_ = false;
};

Bytes Logon(bool admin, const std::string& password) {
  Bytes r = {0xAA,
             0xAA,
             2,
             2,
             1,
             0,
             0,
             0,
             1,
             0,
             0,
             0,
             static_cast<std::uint8_t>(admin ? 1 : 0),
             static_cast<std::uint8_t>(password.size()),
             0,
             0};
  for (std::size_t i = 0; i < 8; ++i)
    r.push_back(i < password.size() ? static_cast<std::uint8_t>(password[i]) : 0);
  return r;
}

Bytes Control(std::uint8_t code, std::uint8_t b12, std::uint8_t b13, std::uint8_t flag) {
  return {0xAA, 0xAA, 1, 1, code, 0, 0, 0, 1, 0, 0, 0, b12, b13, b12, flag};
}

TEST(DvrSimProcess, LogsOnStreamsAndLogsTheExactRequestBytes) {
  DvrSimOptions options;
  options.args = {"--channels", "4", "--fps", "50"};
  options.password = "s3cret";
  DvrSimProcess sim(options);
  ASSERT_TRUE(sim.Started()) << sim.StartError();
  Socket cmd(sim.CmdPort());
  ASSERT_TRUE(cmd.connected());
  cmd.Send(Logon(true, "s3cret"));
  const Bytes reply = cmd.Read(52);
  ASSERT_EQ(reply.size(), 52u);
  EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 16),
            (Bytes{0xAA, 0xAA, 2, 2, 2, 0, 0, 0, 1, 0, 0, 0, 1, 3, 4, 0}));

  Socket av(sim.AvPort());
  ASSERT_TRUE(av.connected());
  cmd.Send(Control(5, 255, 0, 1));
  EXPECT_EQ(cmd.Read(52).at(4), 6);
  const Bytes stream = av.Read(32);
  ASSERT_EQ(stream.size(), 32u);
  EXPECT_EQ(Bytes(stream.begin(), stream.begin() + 16), Bytes(16, 0xFF));
  EXPECT_EQ(stream[16], 0xAA);
  EXPECT_EQ(stream[17], 0xAA);

  ASSERT_TRUE(sim.WaitForRequests(2, 5000));
  const auto requests = sim.Requests();
  Bytes maskedLogon = Logon(true, "s3cret");
  std::fill(maskedLogon.begin() + 16, maskedLogon.end(), 0);
  EXPECT_EQ(requests[0], maskedLogon);
  EXPECT_EQ(requests[1], Control(5, 255, 0, 1));
  // The password itself never reaches the log.
  EXPECT_EQ(sim.LogText().find("73 33 63"), std::string::npos);
  EXPECT_NE(sim.Control("stats").find("transfer=all"), std::string::npos);
}

TEST(DvrSimProcess, RefusesAWrongPasswordAndAnswersBadControlLines) {
  DvrSimOptions options;
  options.password = "right";
  DvrSimProcess sim(options);
  ASSERT_TRUE(sim.Started()) << sim.StartError();
  Socket cmd(sim.CmdPort());
  cmd.Send(Logon(false, "wrong"));
  const Bytes reply = cmd.Read(52);
  ASSERT_EQ(reply.size(), 52u);
  EXPECT_EQ(reply[12], 9);
  EXPECT_EQ(sim.Control("no such line").rfind("ERR", 0), 0u);
  EXPECT_EQ(sim.Control("fault garbage 10"), "OK");
}

TEST(DvrSimProcess, HasListsUnlessTheScenarioSaysOtherwise) {
  const struct {
    const char* scenario;
    std::uint8_t masterRecords;
  } cases[] = {{"", 24}, {"clear-lists", 0}, {"records = master 5", 5}};
  for (const auto& c : cases) {
    DvrSimOptions options;
    options.scenario = c.scenario;
    DvrSimProcess sim(options);
    ASSERT_TRUE(sim.Started()) << sim.StartError();
    Socket cmd(sim.CmdPort());
    cmd.Send(Logon(true, "x"));
    ASSERT_EQ(cmd.Read(52).size(), 52u);
    cmd.Send({0xAA, 0xAA, 1, 3, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
    const Bytes list = cmd.Read(52 + 16u * c.masterRecords);
    ASSERT_EQ(list.size(), 52 + 16u * c.masterRecords) << c.scenario;
    EXPECT_EQ(list[12], c.masterRecords) << c.scenario;
  }
}

TEST(DvrSimProcess, CommandLineRefusesWhatItCannotHonour) {
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"--help"}, 0},
      {{"--no-such-option"}, 2},
      {{"--port-base", "65535"}, 2},
      {{"--channels", "5"}, 2},
      {{"--set", "password-file=pw"}, 2},  // passwords come from --password-file only
      {{"--address", "not-an-address", "--port-base", "0"}, 2},
      {{"write-dvr"}, 2},
      {{"write-disk", "x.img", "--records", "-1"}, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DvrSimProcess::RunTool(c.args), c.status) << c.args[0];
  }
}

TEST(DvrSimProcess, RunToolWritesADvrFile) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("dvrsim-process-test-" + std::to_string(::getpid()) + ".dvr");
  ASSERT_EQ(DvrSimProcess::RunTool({"write-dvr", path.string(), "--records", "3"}), 0);
  std::ifstream in(path, std::ios::binary);
  Bytes head(18);
  in.read(reinterpret_cast<char*>(head.data()), 18);
  EXPECT_EQ(Bytes(head.begin(), head.begin() + 16), Bytes(16, 0xFF));
  EXPECT_EQ(head[16], 0xAA);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace tessaly::testing
