#include "support/dvrsim_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#ifndef TESSALY_DVRSIM_PATH
#error "TESSALY_DVRSIM_PATH must name the built simulator"
#endif

namespace tessaly::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WriteFile(const std::string& path, const std::string& text, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && ok;
}

// Forks and runs the simulator; standard output and error go to `outputPath`.  The child dies
// with the test process, so a crashed test leaves no simulator behind.
pid_t Spawn(const std::vector<std::string>& args, const std::string& outputPath,
            const std::string& workDir) {
  std::vector<std::string> all = {TESSALY_DVRSIM_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);
  const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (out >= 0) {
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    ::close(out);
  }
  if (!workDir.empty() && ::chdir(workDir.c_str()) != 0) ::_exit(127);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

// Waits for the child to end within timeoutMs; returns its exit status, or -1.
int WaitChild(pid_t pid, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0) return -1;
    if (Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int ConnectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::vector<std::uint8_t> ParseHex(const std::string& text) {
  std::vector<std::uint8_t> bytes;
  std::istringstream in(text);
  for (std::string pair; in >> pair;) {
    bytes.push_back(
        pair == "**" ? 0 : static_cast<std::uint8_t>(std::strtoul(pair.c_str(), nullptr, 16)));
  }
  return bytes;
}

}  // namespace

DvrSimProcess::DvrSimProcess(DvrSimOptions options) : options_(std::move(options)) {
  std::string base = (std::filesystem::temp_directory_path() / "tessaly-dvrsim-XXXXXX").string();
  if (::mkdtemp(base.data()) == nullptr) {
    startError_ = "cannot make a temp folder";
    return;
  }
  folder_ = base;
  std::vector<std::string> args = {
      "--address",    "127.0.0.1",        "--port-base", "0",
      "--ports-file", folder_ + "/ports", "--log",       folder_ + "/requests.log"};
  if (!options_.scenario.empty()) {
    if (!WriteFile(folder_ + "/scenario.txt", options_.scenario, 0600)) {
      startError_ = "cannot write the scenario file";
      return;
    }
    args.insert(args.end(), {"--scenario", folder_ + "/scenario.txt"});
  }
  if (!options_.password.empty()) {
    if (!WriteFile(folder_ + "/password", options_.password + "\n", 0600)) {
      startError_ = "cannot write the password file";
      return;
    }
    args.insert(args.end(), {"--password-file", folder_ + "/password"});
  }
  args.insert(args.end(), options_.args.begin(), options_.args.end());
  pid_ = Spawn(args, folder_ + "/output.txt", folder_);
  if (pid_ < 0) {
    startError_ = "fork failed";
    return;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(options_.startTimeoutMs);
  while (Clock::now() < deadline) {
    const std::string ports = ReadFile(folder_ + "/ports");
    if (!ports.empty() && ports.back() == '\n') {
      std::istringstream in(ports);
      if (in >> avPort_ >> cmdPort_ >> controlPort_) {
        started_ = true;
        return;
      }
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      startError_ = "the simulator ended at start: " + Output();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  startError_ = "no ports file within the start time-out: " + Output();
}

DvrSimProcess::~DvrSimProcess() {
  if (controlFd_ >= 0) ::close(controlFd_);
  Kill();
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

void DvrSimProcess::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  if (WaitChild(pid_, 3000) < 0) {
    ::kill(pid_, SIGKILL);
    WaitChild(pid_, 3000);
  }
  pid_ = -1;
}

std::string DvrSimProcess::Control(const std::string& line, int timeoutMs) {
  if (!started_) return {};
  if (controlFd_ < 0) controlFd_ = ConnectLoopback(controlPort_);
  if (controlFd_ < 0) return {};
  const std::string out = line + "\n";
  if (::send(controlFd_, out.data(), out.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(out.size())) {
    return {};
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto nl = controlBuffer_.find('\n');
    if (nl != std::string::npos) {
      std::string answer = controlBuffer_.substr(0, nl);
      controlBuffer_.erase(0, nl + 1);
      return answer;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return {};
    pollfd p{controlFd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char chunk[1024];
    const ssize_t n = ::recv(controlFd_, chunk, sizeof chunk, 0);
    if (n <= 0) return {};
    controlBuffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

std::string DvrSimProcess::LogText() const {
  return ReadFile(folder_ + "/requests.log");
}

std::string DvrSimProcess::Output() const {
  return ReadFile(folder_ + "/output.txt");
}

std::vector<std::vector<std::uint8_t>> DvrSimProcess::Requests() const {
  std::vector<std::vector<std::uint8_t>> requests;
  const std::string text = LogText();
  // Lines are "TIME cmd HEX..."; a last line without its newline is still being written.
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    const std::string line = text.substr(start, nl - start);
    const auto at = line.find(" cmd ");
    if (at != std::string::npos) requests.push_back(ParseHex(line.substr(at + 5)));
  }
  return requests;
}

bool DvrSimProcess::WaitForRequests(std::size_t count, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Requests().size() < count) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool DvrSimProcess::WaitForRequest(
    const std::function<bool(const std::vector<std::uint8_t>&)>& match, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    for (const auto& request : Requests()) {
      if (match(request)) return true;
    }
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool DvrSimProcess::WaitForStats(const std::string& text, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Control("stats").find(text) == std::string::npos) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

int DvrSimProcess::RunTool(const std::vector<std::string>& args, int timeoutMs) {
  const pid_t pid = Spawn(args, "/dev/null", "");
  if (pid < 0) return -1;
  const int status = WaitChild(pid, timeoutMs);
  if (status < 0) {
    ::kill(pid, SIGKILL);
    WaitChild(pid, 3000);
  }
  return status;
}

}  // namespace tessaly::testing
