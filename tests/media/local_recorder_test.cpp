#include "media/local_recorder.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "media/dvr_file_reader.h"
#include "support/dvr_records.h"
#include "video/frame_decoder.h"

namespace tessaly::media {
namespace {

using testing::AppendBytes;
using testing::ListFolder;
using testing::MakeBlock;
using testing::ReadWholeFile;
using testing::RecordFields;
using testing::TempFolder;

// 2026-12-24 10:15:00 in the zone the tests set (UTC).
constexpr std::time_t kStartTime = 1798107300;

class RecordingObserver final : public RecorderObserver {
 public:
  void ShowMessage(const RecorderMessage& message) override { shown.push_back(message.text); }
  void RecordingStopped(const RecorderMessage& message) override {
    stopped.push_back(message.text);
  }
  std::vector<std::string> shown;
  std::vector<std::string> stopped;
};

// An in-memory file system whose steps fail on request.
class FakeFileSystem final : public RecordFileSystem {
 public:
  struct State {
    std::map<std::string, std::vector<std::uint8_t>> files;
    std::set<std::string> folders;
    std::set<std::string> unopenable;  // paths whose Open fails
    bool mkdirFails = false;
    long writeBudgetBytes = -1;  // -1: unlimited; writes past the budget fail (a full disk)
    bool closeFails = false;
    int writes = 0;
  };

  std::unique_ptr<RecordFile> Open(const std::string& path, OpenMode mode) override {
    if (state.unopenable.count(path) != 0) return nullptr;
    const auto slash = path.rfind('/');
    if (slash != std::string::npos && state.folders.count(path.substr(0, slash)) == 0) {
      return nullptr;
    }
    if (mode == OpenMode::kCreateNew && state.files.count(path) != 0) return nullptr;
    state.files[path].clear();
    return std::make_unique<File>(state, path);
  }
  bool MakeDirectory(const std::string& path) override {
    if (state.mkdirFails || state.folders.count(path) != 0) return false;
    state.folders.insert(path);
    return true;
  }
  bool Exists(const std::string& path) override {
    return state.files.count(path) != 0 || state.folders.count(path) != 0;
  }

  State state;

 private:
  class File final : public RecordFile {
   public:
    File(State& state, std::string path) : state_(state), path_(std::move(path)) {}
    bool Write(const std::uint8_t* data, std::size_t length) override {
      ++state_.writes;
      if (state_.writeBudgetBytes >= 0) {
        const std::size_t room = static_cast<std::size_t>(state_.writeBudgetBytes);
        const std::size_t n = std::min(room, length);
        state_.files[path_].insert(state_.files[path_].end(), data, data + n);
        state_.writeBudgetBytes -= static_cast<long>(n);
        return n == length;
      }
      state_.files[path_].insert(state_.files[path_].end(), data, data + length);
      return true;
    }
    bool Truncate(std::int64_t length) override {
      auto& bytes = state_.files[path_];
      if (length < 0 || static_cast<std::size_t>(length) > bytes.size()) return false;
      bytes.resize(static_cast<std::size_t>(length));
      return true;
    }
    bool Close() override { return !state_.closeFails; }

   private:
    State& state_;
    std::string path_;
  };
};

// A recorder on the fake file system, recording into "rec" (which exists) at a clock the test
// moves.
struct FakeRig {
  FakeFileSystem fs;
  RecordingObserver observer;
  LocalRecorder recorder{fs};
  std::time_t now = kStartTime;
  explicit FakeRig(bool folderExists = true) {
    if (folderExists) fs.state.folders.insert("rec");
    recorder.SetObserver(&observer);
    recorder.SetFolder("rec");
    recorder.SetClock([this] { return now; });
  }
};

class LocalRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

TEST_F(LocalRecorderTest, FileNameJoinsFolderAndLocalTimeWithOneSlash) {
  struct Case {
    const char* folder;
    const char* expected;
  };
  const Case cases[] = {
      {"rec", "rec/20261224_101500.dvr"},
      {"rec/", "rec/20261224_101500.dvr"},
      {"/srv/video", "/srv/video/20261224_101500.dvr"},
      {"", "20261224_101500.dvr"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LocalRecorder::FileName(c.folder, kStartTime), c.expected) << c.folder;
  }
}

TEST_F(LocalRecorderTest, EmptyRecordingLeavesZeroLengthFile) {
  TempFolder temp;
  LocalRecorder recorder;
  recorder.SetFolder(temp.Path());
  recorder.SetClock([] { return kStartTime; });
  ASSERT_TRUE(recorder.Toggle(RecordAction::kStart));
  EXPECT_TRUE(recorder.IsRecording());
  EXPECT_FALSE(recorder.Toggle(RecordAction::kStop));
  EXPECT_FALSE(recorder.IsRecording());
  ASSERT_EQ(ListFolder(temp.Path()), std::vector<std::string>{"20261224_101500.dvr"});
  EXPECT_TRUE(ReadWholeFile(temp.Path() + "/20261224_101500.dvr").empty());
}

TEST_F(LocalRecorderTest, EachRecordAddsSyncRunHeaderAndPayloadExactly) {
  TempFolder temp;
  LocalRecorder recorder;
  recorder.SetFolder(temp.Path());
  recorder.SetClock([] { return kStartTime; });
  ASSERT_TRUE(recorder.Toggle(RecordAction::kStart));

  std::vector<std::uint8_t> expected;
  for (const int length : {0, 4, 1000, 65536}) {
    RecordFields fields;
    fields.payloadLength = length;
    fields.fill = static_cast<std::uint8_t>(length % 200);
    const std::vector<std::uint8_t> block = MakeBlock(fields);
    const std::int64_t before = recorder.BytesWritten();
    recorder.Append(block.data(), block.size());
    EXPECT_EQ(recorder.BytesWritten() - before, length + 32) << length;
    expected.insert(expected.end(), 16, 0xFF);
    AppendBytes(expected, block);
  }
  recorder.Toggle(RecordAction::kStop);
  EXPECT_EQ(ReadWholeFile(temp.Path() + "/20261224_101500.dvr"), expected);
}

// Recordings are camera footage: only their owner may read them, and a stricter umask wins.
TEST_F(LocalRecorderTest, RecordingsAreCreatedOwnerOnly) {
  struct Case {
    mode_t umask;
    mode_t mode;
  };
  for (const Case c : {Case{022, 0600}, Case{077, 0600}, Case{0277, 0400}}) {
    TempFolder temp;
    const mode_t previous = ::umask(c.umask);
    LocalRecorder recorder;
    recorder.SetFolder(temp.Path());
    recorder.SetClock([] { return kStartTime; });
    const bool started = recorder.Toggle(RecordAction::kStart);
    ::umask(previous);
    ASSERT_TRUE(started);
    struct stat st {};
    ASSERT_EQ(::stat(recorder.CurrentPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode) << std::oct << c.umask;
    recorder.Toggle(RecordAction::kStop);
  }
}

TEST_F(LocalRecorderTest, BlocksOutsideRecordBoundsAndRecordsWhileIdleAreNotWritten) {
  FakeRig rig;
  LocalRecorder& recorder = rig.recorder;
  const std::vector<std::uint8_t> block = MakeBlock(RecordFields{});  // 16 + 400 bytes
  recorder.Append(block.data(), block.size());                        // idle
  ASSERT_TRUE(recorder.Toggle(RecordAction::kStart));
  const std::vector<std::uint8_t> tooLong(16 + 65536 + 1, 0x22);
  std::vector<std::uint8_t> noMagic = block;
  noMagic[1] = 0xAB;
  recorder.Append(block.data(), 15);
  recorder.Append(block.data(), block.size() - 1);  // one byte short of what the header announces
  recorder.Append(tooLong.data(), tooLong.size());
  recorder.Append(noMagic.data(), noMagic.size());
  recorder.Append(nullptr, 100);
  EXPECT_EQ(rig.fs.state.writes, 0);
  EXPECT_EQ(recorder.BytesWritten(), 0);
  EXPECT_TRUE(recorder.IsRecording());
}

// A buffer that runs on past its record (a disk frame gathered in whole blocks) writes only the
// record the header announces, so the next record's sync run follows it directly.
TEST_F(LocalRecorderTest, BlockLongerThanItsRecordWritesTheRecordOnly) {
  FakeRig rig;
  ASSERT_TRUE(rig.recorder.Toggle(RecordAction::kStart));
  const std::vector<std::uint8_t> record = MakeBlock(RecordFields{});
  std::vector<std::uint8_t> buffer = record;
  buffer.resize(2048, 0x5A);
  rig.recorder.Append(buffer.data(), buffer.size());
  rig.recorder.Append(record.data(), record.size());
  EXPECT_EQ(rig.recorder.BytesWritten(), 2 * 432);

  std::vector<std::uint8_t> expected;
  for (int i = 0; i < 2; ++i) {
    expected.insert(expected.end(), 16, 0xFF);
    AppendBytes(expected, record);
  }
  EXPECT_EQ(rig.fs.state.files["rec/20261224_101500.dvr"], expected);
}

TEST_F(LocalRecorderTest, RollOverKeepsCrossingRecordInOldFileAndNextInNewFile) {
  TempFolder temp;
  LocalRecorder recorder;
  recorder.SetFolder(temp.Path());
  std::time_t now = kStartTime;
  recorder.SetClock([&now] { return now; });
  // Three records of 432 bytes: the limit is crossed by the third.
  recorder.SetRollOverBytes(1000);
  ASSERT_TRUE(recorder.Toggle(RecordAction::kStart));

  RecordFields fields;
  for (int i = 0; i < 4; ++i) {
    fields.channel = i;
    const std::vector<std::uint8_t> block = MakeBlock(fields);
    if (i == 2) now = kStartTime + 60;  // the roll-over opens its file at 10:16:00
    recorder.Append(block.data(), block.size());
  }
  recorder.Toggle(RecordAction::kStop);

  ASSERT_EQ(ListFolder(temp.Path()),
            (std::vector<std::string>{"20261224_101500.dvr", "20261224_101600.dvr"}));
  // Both files stay named after the stop, in the order they were opened.
  EXPECT_EQ(recorder.RecordingFiles(),
            (std::vector<std::string>{temp.Path() + "/20261224_101500.dvr",
                                      temp.Path() + "/20261224_101600.dvr"}));
  video::FrameDecoder parser;
  DvrFileReader reader(parser);
  for (const auto& [name, channels] : std::vector<std::pair<std::string, std::vector<int>>>{
           {"20261224_101500.dvr", {0, 1, 2}}, {"20261224_101600.dvr", {3}}}) {
    auto source = DvrFileSource::Open(temp.Path() + "/" + name);
    ASSERT_NE(source, nullptr);
    std::vector<int> seen;
    const DvrFileSummary summary = reader.Index(*source, [&seen](const DvrRecordEntry& e) {
      seen.push_back(e.channel);
      return true;
    });
    EXPECT_EQ(seen, channels) << name;
    EXPECT_EQ(summary.fileBytes, static_cast<std::int64_t>(channels.size()) * 432) << name;
  }
}

TEST_F(LocalRecorderTest, RollOverWithinTheSameSecondNeverReplacesTheFileItClosed) {
  FakeRig rig;
  auto& files = rig.fs.state.files;
  rig.recorder.SetRollOverBytes(100);
  ASSERT_TRUE(rig.recorder.Toggle(RecordAction::kStart));
  const std::vector<std::uint8_t> block = MakeBlock(RecordFields{});
  for (int i = 0; i < 3; ++i) rig.recorder.Append(block.data(), block.size());
  rig.recorder.Toggle(RecordAction::kStop);

  // Every record crosses the limit: three full files and the empty one opened after the last.
  ASSERT_EQ(files.size(), 4u);
  for (const char* name :
       {"rec/20261224_101500.dvr", "rec/20261224_101500_2.dvr", "rec/20261224_101500_3.dvr"}) {
    EXPECT_EQ(files[name].size(), 432u) << name;
  }
  EXPECT_TRUE(files["rec/20261224_101500_4.dvr"].empty());
  EXPECT_EQ(rig.recorder.RecordingFiles(),
            (std::vector<std::string>{"rec/20261224_101500.dvr", "rec/20261224_101500_2.dvr",
                                      "rec/20261224_101500_3.dvr", "rec/20261224_101500_4.dvr"}));

  // The next recording names only its own files.
  rig.now += 10;
  ASSERT_TRUE(rig.recorder.Toggle(RecordAction::kStart));
  EXPECT_EQ(rig.recorder.RecordingFiles(), std::vector<std::string>{"rec/20261224_101510.dvr"});
}

TEST_F(LocalRecorderTest, StartingTwiceInTheSameSecondTruncatesTheFirstFile) {
  TempFolder temp;
  LocalRecorder recorder;
  recorder.SetFolder(temp.Path());
  recorder.SetClock([] { return kStartTime; });
  const std::vector<std::uint8_t> block = MakeBlock(RecordFields{});

  ASSERT_TRUE(recorder.Toggle(RecordAction::kStart));
  recorder.Append(block.data(), block.size());
  recorder.Toggle(RecordAction::kStop);
  ASSERT_TRUE(recorder.Toggle(RecordAction::kStart));
  recorder.Toggle(RecordAction::kStop);

  ASSERT_EQ(ListFolder(temp.Path()), std::vector<std::string>{"20261224_101500.dvr"});
  EXPECT_TRUE(ReadWholeFile(temp.Path() + "/20261224_101500.dvr").empty());
}

TEST_F(LocalRecorderTest, StartWhileRecordingKeepsTheOpenFile) {
  FakeRig rig;
  ASSERT_TRUE(rig.recorder.Toggle(RecordAction::kStart));
  rig.now += 5;
  EXPECT_TRUE(rig.recorder.Toggle(RecordAction::kStart));
  EXPECT_EQ(rig.recorder.CurrentPath(), "rec/20261224_101500.dvr");
  EXPECT_EQ(rig.fs.state.files.size(), 1u);
}

TEST_F(LocalRecorderTest, FolderIsCreatedOneLevelDeepOnly) {
  TempFolder temp;
  struct Case {
    std::string folder;
    const char* message;  // nullptr: the recording starts
  };
  const Case cases[] = {
      {temp.Path() + "/new", nullptr},
      {temp.Path() + "/missing/new", "Can not make directory!"},
  };
  for (const Case& c : cases) {
    RecordingObserver observer;
    LocalRecorder recorder;
    recorder.SetObserver(&observer);
    recorder.SetFolder(c.folder);
    recorder.SetClock([] { return kStartTime; });
    const bool started = recorder.Toggle(RecordAction::kStart);
    EXPECT_EQ(started, c.message == nullptr) << c.folder;
    EXPECT_EQ(recorder.IsRecording(), started) << c.folder;
    if (c.message != nullptr) {
      EXPECT_EQ(observer.shown, std::vector<std::string>{c.message}) << c.folder;
    } else {
      EXPECT_TRUE(observer.shown.empty()) << c.folder;
      struct stat st {};
      EXPECT_EQ(::stat((c.folder + "/20261224_101500.dvr").c_str(), &st), 0) << c.folder;
    }
  }
}

TEST_F(LocalRecorderTest, OpenFailuresGiveTheirMessagesAndStayIdle) {
  struct Case {
    const char* name;
    bool folderExists;
    bool mkdirFails;
    const char* expected;
  };
  // The folder exists but the file does not open: making the folder fails as well.
  const Case cases[] = {
      {"folder exists", true, false, "Can not make directory!"},
      {"folder cannot be made", false, true, "Can not make directory!"},
      {"folder made, file still refused", false, false, "Can not open file!"},
  };
  for (const Case& c : cases) {
    FakeRig rig(c.folderExists);
    rig.fs.state.mkdirFails = c.mkdirFails;
    rig.fs.state.unopenable.insert("rec/20261224_101500.dvr");
    EXPECT_FALSE(rig.recorder.Toggle(RecordAction::kStart)) << c.name;
    EXPECT_FALSE(rig.recorder.IsRecording()) << c.name;
    EXPECT_EQ(rig.observer.shown, std::vector<std::string>{c.expected}) << c.name;
    EXPECT_TRUE(rig.observer.stopped.empty()) << c.name;
  }
}

TEST_F(LocalRecorderTest, FailedWriteStopsTheRecordingAndReportsOnce) {
  // Budgets that run out inside the first record's sync run, inside its block, and in a later
  // record.
  for (const long budget : {5L, 100L, 1000L}) {
    FakeRig rig;
    auto& [fs, observer, recorder, now] = rig;
    fs.state.writeBudgetBytes = budget;
    ASSERT_TRUE(recorder.Toggle(RecordAction::kStart));

    const std::vector<std::uint8_t> block = MakeBlock(RecordFields{});
    for (int i = 0; i < 10; ++i) recorder.Append(block.data(), block.size());
    EXPECT_FALSE(recorder.IsRecording()) << budget;
    EXPECT_EQ(observer.stopped, std::vector<std::string>{"Can not write file! Recording stopped."})
        << budget;
    // The file ends with its last whole record: the part of the failing one is cut off.
    const std::size_t recordBytes = 16 + block.size();
    const std::size_t size = fs.state.files["rec/20261224_101500.dvr"].size();
    EXPECT_EQ(size, static_cast<std::size_t>(budget) / recordBytes * recordBytes) << budget;
    EXPECT_TRUE(observer.shown.empty()) << budget;
    // Nothing is written after the failure.
    const int writes = fs.state.writes;
    recorder.Append(block.data(), block.size());
    EXPECT_EQ(fs.state.writes, writes) << budget;
    EXPECT_FALSE(recorder.Toggle(RecordAction::kStop)) << budget;
    EXPECT_EQ(observer.stopped.size(), 1u) << budget;
  }
}

TEST_F(LocalRecorderTest, RollOverThatCannotOpenTheNextFileStopsAndReports) {
  FakeRig rig;
  auto& [fs, observer, recorder, now] = rig;
  recorder.SetRollOverBytes(100);
  ASSERT_TRUE(recorder.Toggle(RecordAction::kStart));
  now += 1;
  fs.state.unopenable.insert("rec/20261224_101501.dvr");

  const std::vector<std::uint8_t> block = MakeBlock(RecordFields{});
  recorder.Append(block.data(), block.size());
  EXPECT_FALSE(recorder.IsRecording());
  EXPECT_EQ(fs.state.files["rec/20261224_101500.dvr"].size(), 432u);
  EXPECT_EQ(observer.stopped, std::vector<std::string>{"Can not make directory!"});
  EXPECT_EQ(recorder.RecordingFiles(), std::vector<std::string>{"rec/20261224_101500.dvr"});
}

TEST_F(LocalRecorderTest, CloseThatLosesDataIsReportedAtStop) {
  FakeRig rig;
  rig.fs.state.closeFails = true;
  ASSERT_TRUE(rig.recorder.Toggle(RecordAction::kStart));
  EXPECT_FALSE(rig.recorder.Toggle(RecordAction::kStop));
  EXPECT_EQ(rig.observer.shown, std::vector<std::string>{"Can not write file! Recording stopped."});
}

// A small tmpfs is a real full disk.  Needs the right to mount; skipped without it.
TEST_F(LocalRecorderTest, FullDiskStopsTheRecordingWithWholeRecordsBeforeTheFailure) {
  TempFolder temp;
  const std::string mountPoint = temp.Path() + "/disk";
  ASSERT_EQ(::mkdir(mountPoint.c_str(), 0755), 0);
  if (::mount("tessaly-test", mountPoint.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{mountPoint};

  RecordingObserver observer;
  LocalRecorder recorder;
  recorder.SetObserver(&observer);
  recorder.SetFolder(mountPoint);
  recorder.SetClock([] { return kStartTime; });
  ASSERT_TRUE(recorder.Toggle(RecordAction::kStart));
  RecordFields fields;
  fields.payloadLength = 4000;
  const std::vector<std::uint8_t> block = MakeBlock(fields);
  int appended = 0;
  while (recorder.IsRecording() && appended < 100) {
    recorder.Append(block.data(), block.size());
    ++appended;
  }
  EXPECT_FALSE(recorder.IsRecording());
  EXPECT_LT(appended, 100);
  EXPECT_EQ(observer.stopped, std::vector<std::string>{"Can not write file! Recording stopped."});

  // Every record before the failing one is whole.
  auto source = DvrFileSource::Open(mountPoint + "/20261224_101500.dvr");
  ASSERT_NE(source, nullptr);
  video::FrameDecoder parser;
  const DvrFileSummary summary = DvrFileReader(parser).Index(*source);
  EXPECT_GE(summary.records, appended - 1);
  EXPECT_EQ(summary.bytesBeforeFirstMarker, 0);
  // Nothing of the failing record is left: the file is whole records, back to back.
  EXPECT_FALSE(summary.lastRecordCut);
  EXPECT_EQ(summary.bytesSkipped, 0);
  EXPECT_EQ(summary.fileBytes, summary.records * static_cast<std::int64_t>(16 + block.size()));
}

// Toggling on the GUI thread while the receive thread appends: every file holds whole records
// only, so no record went into a file being closed.
TEST_F(LocalRecorderTest, ToggleAndAppendOnTwoThreadsLeaveOnlyWholeRecords) {
  TempFolder temp;
  LocalRecorder recorder;
  recorder.SetFolder(temp.Path());
  std::atomic<std::time_t> now{kStartTime};
  recorder.SetClock([&now] { return now.fetch_add(1); });

  std::atomic<bool> done{false};
  std::thread appender([&] {
    RecordFields fields;
    fields.payloadLength = 2000;
    const std::vector<std::uint8_t> block = MakeBlock(fields);
    while (!done.load()) {
      if (recorder.IsRecording()) recorder.Append(block.data(), block.size());
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < 40; ++i) {
    recorder.Toggle(i % 2 == 0 ? RecordAction::kStart : RecordAction::kStop);
    std::this_thread::yield();
  }
  recorder.Toggle(RecordAction::kStop);
  done.store(true);
  appender.join();

  const std::vector<std::string> names = ListFolder(temp.Path());
  EXPECT_EQ(names.size(), 20u);
  video::FrameDecoder parser;
  DvrFileReader reader(parser);
  for (const std::string& name : names) {
    auto source = DvrFileSource::Open(temp.Path() + "/" + name);
    ASSERT_NE(source, nullptr);
    const DvrFileSummary summary = reader.Index(*source);
    EXPECT_EQ(summary.fileBytes, summary.records * 2032) << name;
    EXPECT_FALSE(summary.lastRecordCut) << name;
  }
}

}  // namespace
}  // namespace tessaly::media
