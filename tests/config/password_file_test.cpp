// The password file: its first line, and a file other users can read is refused with the way to
// mend it.
#include "config/password_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using tessaly::config::PasswordFileMessage;
using tessaly::config::PasswordFileStatus;
using tessaly::config::ReadPasswordFile;

class PasswordFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tessaly-password-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Write(const std::string& content, ::mode_t mode) {
    const fs::path path = dir_ / "pw";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
  }

  fs::path dir_;
};

TEST_F(PasswordFileTest, OnlyAFileItsOwnerAloneCanReadIsUsed) {
  struct Case {
    ::mode_t mode;
    PasswordFileStatus expected;
  };
  const Case cases[] = {
      {0600, PasswordFileStatus::kRead},    {0400, PasswordFileStatus::kRead},
      {0700, PasswordFileStatus::kRead},    {0620, PasswordFileStatus::kRead},
      {0602, PasswordFileStatus::kRead},    {0640, PasswordFileStatus::kTooOpen},
      {0604, PasswordFileStatus::kTooOpen}, {0644, PasswordFileStatus::kTooOpen},
      {0666, PasswordFileStatus::kTooOpen}, {0440, PasswordFileStatus::kTooOpen},
  };
  for (const Case& c : cases) {
    const fs::path path = Write("s3cret\n", c.mode);
    std::string password = "before";
    EXPECT_EQ(ReadPasswordFile(path, &password), c.expected) << std::oct << c.mode;
    EXPECT_EQ(password, c.expected == PasswordFileStatus::kRead ? "s3cret" : "before")
        << std::oct << c.mode;
  }
}

TEST_F(PasswordFileTest, RefusalSaysHowToMendTheFile) {
  const fs::path path = Write("s3cret\n", 0644);
  std::string password;
  const PasswordFileStatus status = ReadPasswordFile(path, &password);
  ASSERT_EQ(status, PasswordFileStatus::kTooOpen);
  const std::string message = PasswordFileMessage(status, path);
  EXPECT_NE(message.find("chmod 600 " + path.string()), std::string::npos) << message;
  EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
}

TEST_F(PasswordFileTest, FirstLineWithoutItsLineEnd) {
  struct Case {
    const char* content;
    PasswordFileStatus expected;
    const char* password;
  };
  const std::string longLine(tessaly::config::kMaxPasswordLineBytes + 1, 'x');
  const Case cases[] = {
      {"pw\r\nsecond\n", PasswordFileStatus::kRead, "pw"},
      {"pw", PasswordFileStatus::kRead, "pw"},
      {"", PasswordFileStatus::kRead, ""},
      {longLine.c_str(), PasswordFileStatus::kLineTooLong, ""},
  };
  for (const Case& c : cases) {
    const fs::path path = Write(c.content, 0600);
    std::string password;
    EXPECT_EQ(ReadPasswordFile(path, &password), c.expected) << c.content;
    EXPECT_EQ(password, c.password) << c.content;
  }
}

TEST_F(PasswordFileTest, MissingFilesAndDevices) {
  std::string password;
  EXPECT_EQ(ReadPasswordFile(dir_ / "absent", &password), PasswordFileStatus::kCannotOpen);
  // A device is read as it is (its permissions are the system's), and one that never ends a
  // line is refused after a password's length.
  EXPECT_EQ(ReadPasswordFile("/dev/zero", &password), PasswordFileStatus::kLineTooLong);
  EXPECT_EQ(ReadPasswordFile("/dev/null", &password), PasswordFileStatus::kRead);
}

TEST_F(PasswordFileTest, ANamedPipeWithoutWriterDoesNotHold) {
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string password = "x";
  EXPECT_EQ(ReadPasswordFile(fifo, &password), PasswordFileStatus::kRead);
  EXPECT_EQ(password, "");
}

}  // namespace
