// The system's record file: a record's two pieces (sync bytes, then header and payload) reach the
// file in order in one write, and a write the file system takes only part of is reported, so
// the recorder can cut the file back to its last whole record.  The file size limit of the
// process (RLIMIT_FSIZE, with SIGXFSZ ignored) makes the system take part of a write.
#include "media/record_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <numeric>
#include <vector>

#include "support/dvr_records.h"

namespace tessaly::media {
namespace {

// Sets the file size limit for the test's lifetime.
class SizeLimit {
 public:
  explicit SizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~SizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  bool Ok() const { return ok_; }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
  bool ok_ = false;
};

std::vector<std::uint8_t> Counting(std::size_t length, std::uint8_t from) {
  std::vector<std::uint8_t> bytes(length);
  std::iota(bytes.begin(), bytes.end(), from);
  return bytes;
}

TEST(PosixRecordFile, WritesBothPiecesInOrder) {
  testing::TempFolder folder;
  const std::string path = folder.Path() + "/a.dvr";
  const auto first = Counting(16, 0);
  const auto second = Counting(70000, 16);
  auto file = PosixRecordFileSystem().Open(path, OpenMode::kTruncate);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->WriteTwo(first.data(), first.size(), second.data(), second.size()));
  ASSERT_TRUE(file->Close());
  std::vector<std::uint8_t> expected = first;
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(testing::ReadWholeFile(path), expected);
}

TEST(PosixRecordFile, AWriteTakenInPartIsAFailureAndCanBeCutBack) {
  struct Case {
    rlim_t limit;  // bytes the file may grow to
  };
  // Within the first piece, at its end, and within the second piece.
  for (const Case c : {Case{8}, Case{16}, Case{1000}}) {
    SCOPED_TRACE(c.limit);
    testing::TempFolder folder;
    const std::string path = folder.Path() + "/a.dvr";
    const auto first = Counting(16, 0);
    const auto second = Counting(4000, 16);
    auto file = PosixRecordFileSystem().Open(path, OpenMode::kTruncate);
    ASSERT_NE(file, nullptr);
    {
      SizeLimit limit(c.limit);
      ASSERT_TRUE(limit.Ok());
      EXPECT_FALSE(file->WriteTwo(first.data(), first.size(), second.data(), second.size()));
    }
    EXPECT_EQ(testing::ReadWholeFile(path).size(), c.limit);
    ASSERT_TRUE(file->Truncate(0));
    ASSERT_TRUE(file->WriteTwo(first.data(), 4, second.data(), 4));
    ASSERT_TRUE(file->Close());
    EXPECT_EQ(testing::ReadWholeFile(path),
              (std::vector<std::uint8_t>{0, 1, 2, 3, 16, 17, 18, 19}));
  }
}

}  // namespace
}  // namespace tessaly::media
