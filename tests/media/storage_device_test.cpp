#include "media/storage_device.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/dvr_records.h"

namespace tessaly::media {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::WriteWholeFile;

// --- Display lines ------------------------------------------------------------------------------

struct NameCase {
  int row;
  DeviceEntry entry;
  std::string expected;  // without the 39 trailing spaces
};

TEST(DiskReaderNames, SizeInGigabytesOrMegabytesWithTrailingSpaces) {
  const NameCase cases[] = {
      // 80,026,361,856 bytes: 74.53 by the program's factor, printed without decimals.
      {0, {"ST380011A", 156301488, 512, false, ""}, "IDE 0 - ST380011A : 75 GB"},
      // 614,400,000 bytes is 0.57 "GB", so the MB line: 586.
      {5, {"CD-ROM", 300000, 2048, true, ""}, "IDE 5 - CD-ROM : 586 MB"},
      // A short name is padded to four characters; a 4 KiB-sector drive counts its own sectors.
      {1, {"AB", 1000000, 4096, false, ""}, "IDE 1 -   AB : 4 GB"},
      {2, {"USB DEVICE", 0, 512, false, ""}, "IDE 2 - USB DEVICE : 0 MB"},
      // An image file's name is shown whole, however long.
      {3,
       {std::string(200, 'x'), 2048, 512, false, ""},
       "IDE 3 - " + std::string(200, 'x') + " : 1 MB"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DiskReader::NameLine(c.row, c.entry), c.expected + std::string(39, ' '))
        << c.entry.name;
  }
  DiskReader reader;
  std::vector<std::string> lines{"kept"};
  reader.FillNames(lines);
  EXPECT_EQ(lines, std::vector<std::string>{"kept"});
}

// --- Enumeration over a fixture tree ------------------------------------------------------------

class StorageTree {
 public:
  StorageTree() {
    fs::create_directories(Sys());
    fs::create_directories(Dev());
    fs::create_directories(Devices());
  }
  std::string Sys() const { return folder_.Path() + "/sys/block"; }
  std::string Dev() const { return folder_.Path() + "/dev"; }
  std::string Devices() const { return folder_.Path() + "/devices"; }

  // A whole disk as the kernel lists it: its entry (a link into the device tree, through a USB
  // bus for `usb`), its size in 512-byte units, model, logical sector size, and its device node.
  void AddDisk(const std::string& name, std::uint64_t units, const std::string& model,
               int logicalBytes = 512, bool usb = false, bool node = true) {
    const fs::path real = fs::path(Devices()) / (usb ? "usb1/1-1" : "ata1") / name;
    fs::create_directories(real / "device");
    fs::create_directories(real / "queue");
    Write(real / "size", std::to_string(units) + "\n");
    if (!model.empty()) Write(real / "device" / "model", model + "   \n");
    Write(real / "queue" / "logical_block_size", std::to_string(logicalBytes) + "\n");
    fs::create_directory_symlink(real, fs::path(Sys()) / name);
    if (node) Write(fs::path(Dev()) / name, "");
  }

 private:
  static void Write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
  TempFolder folder_;
};

TEST(DiskReaderEnumerate, ListsDisksThenCdromsAndSkipsWhatIsNoDrive) {
  StorageTree tree;
  tree.AddDisk("sr0", 600000, "DVD-RW DRIVE");
  tree.AddDisk("sr1", 0, "");  // no product name, no disc
  tree.AddDisk("sdb", 7814037168ULL, "My Passport", 512, /*usb=*/true);
  tree.AddDisk("sda", 156301488, "ST380011A");
  tree.AddDisk("sdc", 1000, "");  // no model: a bridge
  tree.AddDisk("nvme0n1", 1953525168ULL, "FAST SSD", 4096);
  tree.AddDisk("loop0", 2048, "");                                // not a drive
  tree.AddDisk("dm-0", 2048, "");                                 // not a drive
  tree.AddDisk("sdd", 2048, "GONE", 512, false, /*node=*/false);  // cannot be opened
  DiskReader reader(StorageRoots{tree.Sys(), tree.Dev()});
  reader.Enumerate();

  struct Row {
    std::string name;
    std::uint32_t sectors;
    std::uint16_t sectorSize;
    bool isCdrom;
  };
  const std::vector<Row> expected = {
      {"FAST SSD", 244190646, 4096, false},    {"ST380011A", 156301488, 512, false},
      {"USB DEVICE", 4294967295u, 512, false},  // 4 TB: more sectors than 32 bits hold
      {"USB DEVICE", 1000, 512, false},        {"DVD-RW DRIVE", 150000, 2048, true},
      {"CD-ROM device", 0, 2048, true},
  };
  ASSERT_EQ(reader.RowCount(), static_cast<int>(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const DeviceEntry& row = reader.Rows()[i];
    EXPECT_EQ(row.name, expected[i].name) << i;
    EXPECT_EQ(row.sectors, expected[i].sectors) << i;
    EXPECT_EQ(row.sectorSize, expected[i].sectorSize) << i;
    EXPECT_EQ(row.isCdrom, expected[i].isCdrom) << i;
  }
  EXPECT_FALSE(reader.Rows()[4].unnamed);
  EXPECT_TRUE(reader.Rows()[5].unnamed);
  // Every row opens the node it was found with, whatever was skipped before it.
  EXPECT_EQ(reader.Rows()[1].path, tree.Dev() + "/sda");
  EXPECT_EQ(reader.SectorCount(4), 150000u);
  EXPECT_EQ(reader.SectorCount(-1), 0u);
  EXPECT_EQ(reader.SectorCount(6), 0u);
}

TEST(DiskReaderEnumerate, TableHoldsEightRowsOfWhichFourCdroms) {
  StorageTree tree;
  for (int i = 0; i < 7; ++i) tree.AddDisk("sd" + std::string(1, char('a' + i)), 100, "D");
  for (int i = 0; i < 6; ++i) tree.AddDisk("sr" + std::to_string(i), 400, "CD");
  DiskReader reader(StorageRoots{tree.Sys(), tree.Dev()});
  reader.Enumerate();
  ASSERT_EQ(reader.RowCount(), kDeviceRows);
  EXPECT_FALSE(reader.Rows()[6].isCdrom);
  EXPECT_TRUE(reader.Rows()[7].isCdrom);
  EXPECT_EQ(reader.Rows()[7].path, tree.Dev() + "/sr0");

  StorageTree cds;
  for (int i = 0; i < 6; ++i) cds.AddDisk("sr" + std::to_string(i), 400, "CD");
  DiskReader cdReader(StorageRoots{cds.Sys(), cds.Dev()});
  cdReader.Enumerate();
  EXPECT_EQ(cdReader.RowCount(), kCdromRows);
}

TEST(DiskReaderEnumerate, MissingBlockDirectoryGivesAnEmptyTable) {
  DiskReader reader(StorageRoots{"does/not/exist", "does/not/exist"});
  reader.Enumerate();
  EXPECT_EQ(reader.RowCount(), 0);
  EXPECT_FALSE(reader.Open(0));
}

// --- Reading images -----------------------------------------------------------------------------

// Byte k of sector s (of `unit` bytes) is (s · 7 + k) mod 251, so every sector differs.
std::vector<std::uint8_t> Pattern(std::size_t units, std::size_t unit) {
  std::vector<std::uint8_t> bytes(units * unit);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(((i / unit) * 7 + i % unit) % 251);
  }
  return bytes;
}

std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& bytes, std::size_t from,
                                std::size_t count) {
  return {bytes.begin() + static_cast<std::ptrdiff_t>(from),
          bytes.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

class DiskReaderImages : public ::testing::Test {
 protected:
  void SetUp() override {
    disk = Pattern(10, 512);
    disk.resize(disk.size() + 100);  // a part sector at the end is no sector
    cd = Pattern(4, 2048);
    WriteWholeFile(DiskPath(), disk);
    WriteWholeFile(CdPath(), cd);
    ASSERT_EQ(reader.AddImage(CdPath(), ImageKind::kCdrom), 1);
    ASSERT_EQ(reader.AddImage(DiskPath(), ImageKind::kHardDisk), 1);
  }
  std::string DiskPath() const { return folder.Path() + "/master.img"; }
  std::string CdPath() const { return folder.Path() + "/backup.iso"; }

  TempFolder folder;
  std::vector<std::uint8_t> disk;
  std::vector<std::uint8_t> cd;
  DiskReader reader{StorageRoots{"does/not/exist", "does/not/exist"}};
};

TEST_F(DiskReaderImages, ImageRowsKeepHardDisksBeforeCdroms) {
  ASSERT_EQ(reader.RowCount(), 2);
  EXPECT_EQ(reader.Rows()[0].name, "master.img");
  EXPECT_EQ(reader.Rows()[0].sectors, 10u);
  EXPECT_EQ(reader.Rows()[1].name, "backup.iso");
  EXPECT_EQ(reader.Rows()[1].sectors, 4u);
  EXPECT_TRUE(reader.Rows()[1].isCdrom);

  WriteWholeFile(folder.Path() + "/empty.img", {});
  // A FIFO named as an image is refused without waiting for a writer.
  ASSERT_EQ(::mkfifo((folder.Path() + "/fifo.img").c_str(), 0600), 0);
  const std::vector<std::string> refused = {folder.Path() + "/empty.img", folder.Path(),
                                            folder.Path() + "/missing.img",
                                            folder.Path() + "/fifo.img"};
  for (const auto& path : refused) {
    EXPECT_EQ(reader.AddImage(path, ImageKind::kHardDisk), 0) << path;
  }
  EXPECT_EQ(reader.RowCount(), 2);
}

TEST_F(DiskReaderImages, ReadsExactSectorsAndRefusesWhatDoesNotFit) {
  std::vector<std::uint8_t> buffer(3 * 512, 0xEE);
  EXPECT_FALSE(reader.ReadSectors(0, 1, buffer));  // nothing open
  ASSERT_TRUE(reader.Open(0));
  EXPECT_EQ(reader.Current(), 0);

  ASSERT_TRUE(reader.ReadSectors(3, 2, buffer));
  EXPECT_EQ(Slice(buffer, 0, 1024), Slice(disk, 3 * 512, 1024));
  EXPECT_EQ(buffer[1024], 0xEE);  // nothing past count × 512

  struct Refused {
    std::int64_t position;
    int count;
    std::size_t bufferBytes;
  };
  const Refused refused[] = {
      {9, 2, 1024},  // runs past the last whole sector (the part sector does not count)
      {10, 1, 512},  // the part sector
      {0, 3, 1024},  // buffer too small
      {-1, 1, 512},  // before the start
      {0, 0, 512},   // nothing asked
      {INT64_MAX / 256, 1, 512},
  };
  for (const auto& r : refused) {
    std::vector<std::uint8_t> small(r.bufferBytes);
    EXPECT_FALSE(reader.ReadSectors(r.position, r.count, small)) << r.position << " " << r.count;
  }
  ASSERT_TRUE(reader.ReadSectors(9, 1, buffer));
  EXPECT_EQ(Slice(buffer, 0, 512), Slice(disk, 9 * 512, 512));
}

TEST_F(DiskReaderImages, CdBlocksFollowTheSeekPositionOrTheirAddress) {
  ASSERT_TRUE(reader.Open(1));
  std::vector<std::uint8_t> block(2048);
  ASSERT_TRUE(reader.Seek(2, true));
  ASSERT_TRUE(reader.ReadCdBlock(block));
  EXPECT_EQ(block, Slice(cd, 2 * 2048, 2048));
  ASSERT_TRUE(reader.ReadCdBlock(block));
  EXPECT_EQ(block, Slice(cd, 3 * 2048, 2048));
  EXPECT_FALSE(reader.ReadCdBlock(block));  // past the end

  ASSERT_TRUE(reader.ReadCdBlockAt(1, block));
  EXPECT_EQ(block, Slice(cd, 2048, 2048));
  EXPECT_FALSE(reader.ReadCdBlockAt(4, block));
  std::vector<std::uint8_t> small(2047);
  EXPECT_FALSE(reader.ReadCdBlockAt(0, small));

  // A hard-disk seek counts 512-byte sectors: sector 4 is the start of block 1.
  ASSERT_TRUE(reader.Seek(4, false));
  ASSERT_TRUE(reader.ReadCdBlock(block));
  EXPECT_EQ(block, Slice(cd, 2048, 2048));
}

TEST_F(DiskReaderImages, OpeningAnotherRowClosesTheFirstAndBadRowsLeaveNothingOpen) {
  ASSERT_TRUE(reader.Open(1));
  ASSERT_TRUE(reader.Open(0));
  EXPECT_EQ(reader.Current(), 0);
  EXPECT_FALSE(reader.Open(2));
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_EQ(reader.Current(), -1);

  fs::remove(DiskPath());
  EXPECT_FALSE(reader.Open(0));
  std::vector<std::uint8_t> buffer(512);
  EXPECT_FALSE(reader.ReadSectors(0, 1, buffer));
}

TEST_F(DiskReaderImages, ImagesAreOpenedReadOnly) {
  fs::permissions(DiskPath(), fs::perms::owner_read | fs::perms::group_read);
  ASSERT_TRUE(reader.Open(0));
  // The descriptor's access mode as the kernel reports it: octal flags, 00 being read-only.
  bool found = false;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (fs::read_symlink(entry.path(), error) != fs::path(DiskPath())) continue;
    std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
    std::string key;
    std::string flags;
    while (info >> key >> flags) {
      if (key == "flags:") break;
    }
    EXPECT_EQ(std::stoi(flags, nullptr, 8) & 03, 0);
    found = true;
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace tessaly::media
