#include "video/frame_decoder.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "frame_records.h"

namespace tessaly::video {
namespace {

using testing::EncodeJpeg;
using testing::HeaderFields;
using testing::MakeBlock;
using testing::MakeHeader;

// Records every call the decoder makes on its target.
class RecordingTarget : public FrameTarget {
 public:
  int pane = 0;
  bool watermark = false;
  PaneAdjust adjust;
  int targetCalls = 0;
  int presented = 0;
  int presentedPane = -1;
  int width = 0;
  int height = 0;
  int stride = 0;
  FrameInfo info;
  std::vector<std::uint8_t> pixels;

  int TargetPane(int, int) override {
    ++targetCalls;
    return pane;
  }
  bool WatermarkOn() const override { return watermark; }
  PaneAdjust Adjust(int) const override { return adjust; }
  void Present(int p, const FrameInfo& frame, const std::uint8_t* data, int w, int h,
               int strideBytes) override {
    ++presented;
    presentedPane = p;
    info = frame;
    width = w;
    height = h;
    stride = strideBytes;
    // Gathered into rows of w * 3 bytes, as a pane's picture holds them.
    const auto rowBytes = static_cast<std::size_t>(w) * 3;
    pixels.resize(rowBytes * static_cast<std::size_t>(h));
    for (int row = 0; row < h; ++row) {
      std::memcpy(pixels.data() + static_cast<std::size_t>(row) * rowBytes,
                  data + static_cast<std::size_t>(row) * static_cast<std::size_t>(strideBytes),
                  rowBytes);
    }
  }
};

// A bottom-up BGR decode of `jpeg` outside the decoder, to compare the crop against.
std::vector<std::uint8_t> BareDecode(const std::vector<std::uint8_t>& jpeg, int w, int h) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 3);
  tjhandle handle = tjInitDecompress();
  const int rc = tjDecompress2(handle, jpeg.data(), jpeg.size(), out.data(), w, w * 3, h, TJPF_BGR,
                               TJFLAG_BOTTOMUP);
  tjDestroy(handle);
  EXPECT_EQ(rc, 0);
  return out;
}

class FrameDecoderTest : public ::testing::Test {
 protected:
  // Parses and displays one record; the record's header is parsed from its own bytes.
  DisplayResult Show(FrameDecoder& decoder, const std::vector<std::uint8_t>& block) {
    if (!decoder.ParseHeader(block.data())) return DisplayResult::kNone;
    decoder.DisplayFrame(block.data(), block.size());
    return decoder.LastResult();
  }
  RecordingTarget target;
};

struct CropCase {
  VideoStandard standard;
  int resolutionCode;
  bool oddField;
  int width;
  int height;
};

class CropGeometryTest : public FrameDecoderTest, public ::testing::WithParamInterface<CropCase> {};

TEST_P(CropGeometryTest, CropTakesTheWindowShiftedByTheField) {
  const CropCase c = GetParam();
  const std::vector<std::uint8_t> jpeg = EncodeJpeg(c.width, c.height, 3);
  HeaderFields f;
  f.resolutionCode = c.resolutionCode;
  f.oddField = c.oddField;
  f.channel = 5;
  FrameDecoder decoder(c.standard, &target);
  ASSERT_EQ(Show(decoder, MakeBlock(f, jpeg)), DisplayResult::kShown);

  const int cropWidth = c.width - 20;
  const int cropHeight = c.height - 20;
  EXPECT_EQ(target.width, cropWidth);
  EXPECT_EQ(target.height, cropHeight);
  // A window into the decoder's output: rows keep the output's stride.
  EXPECT_EQ(target.stride, c.width * 3);
  EXPECT_EQ(decoder.CroppedStride(), c.width * 3);
  EXPECT_EQ(target.info.channel, 5);
  EXPECT_EQ(target.info.fieldShift, c.oddField ? 2 : 0);
  const BitmapInfoHeader& bmp = decoder.Bitmap();
  EXPECT_EQ(bmp.size, 40u);
  EXPECT_EQ(bmp.width, cropWidth);
  EXPECT_EQ(bmp.height, cropHeight);
  EXPECT_EQ(bmp.planes, 1);
  EXPECT_EQ(bmp.bitCount, 24);
  EXPECT_EQ(bmp.compression, 0u);
  EXPECT_EQ(bmp.sizeImage, 0u);
  EXPECT_EQ(cropWidth * 3 % 4, 0);

  // Rows bottom-up: the crop starts 10 + fieldShift rows above the bottom, 10 pixels in.
  const std::vector<std::uint8_t> full = BareDecode(jpeg, c.width, c.height);
  const int firstRow = 10 + (c.oddField ? 2 : 0);
  for (int row = 0; row < cropHeight; ++row) {
    const std::uint8_t* expected =
        &full[(static_cast<std::size_t>(firstRow + row) * c.width + 10) * 3];
    const std::uint8_t* got = &target.pixels[static_cast<std::size_t>(row) * cropWidth * 3];
    ASSERT_EQ(std::memcmp(expected, got, static_cast<std::size_t>(cropWidth) * 3), 0)
        << "row " << row;
  }
}

INSTANTIATE_TEST_SUITE_P(Standards, CropGeometryTest,
                         ::testing::Values(CropCase{VideoStandard::kNtsc, 0, false, 720, 240},
                                           CropCase{VideoStandard::kNtsc, 0, true, 720, 240},
                                           CropCase{VideoStandard::kNtsc, 3, true, 320, 240},
                                           CropCase{VideoStandard::kPal, 0, false, 720, 288},
                                           CropCase{VideoStandard::kPal, 0, true, 720, 288},
                                           CropCase{VideoStandard::kPal, 1, false, 640, 288},
                                           CropCase{VideoStandard::kPal, 2, true, 368, 288}));

TEST(UnscrambleTest, PayloadWordHalvesExchangedHeaderAndTailUntouched) {
  std::vector<std::uint8_t> record(16 + 10);
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i);
  std::vector<std::uint8_t> out(record.size() + 4, 0xEE);
  EXPECT_EQ(UnscrambleRecord(record.data(), record.size(), out.data()), 24u);
  const std::vector<std::uint8_t> expected = {
      0,    1,    2,  3,  4,  5,  6,  7,  8, 9, 10, 11, 12, 13, 14, 15,  // header as it is
      18,   19,   16, 17, 22, 23, 20, 21,                                // a b c d -> c d a b
      0xEE, 0xEE,                                                        // 2-byte tail not copied
  };
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 26), expected);
}

// Every record length from a cut header to several 16-byte blocks and a tail of one to three
// words and a part word: the copy works a block of four words at a time, then word by word.
TEST(UnscrambleTest, EveryLengthMatchesTheWordByWordExchange) {
  for (std::size_t length = 0; length <= 16 + 3 * 16 + 15; ++length) {
    std::vector<std::uint8_t> record(length);
    for (std::size_t i = 0; i < length; ++i) record[i] = static_cast<std::uint8_t>(i * 7 + 1);
    std::vector<std::uint8_t> out(length + 8, 0xEE);
    const std::size_t copied = length / 4 * 4;
    ASSERT_EQ(UnscrambleRecord(record.data(), length, out.data()), copied) << length;
    std::vector<std::uint8_t> expected(length + 8, 0xEE);
    for (std::size_t i = 0; i < copied; ++i) {
      // Header bytes as they are; a b c d -> c d a b after them.
      expected[i] = i < 16 ? record[i] : record[(i & ~std::size_t{3}) + ((i & 3) ^ 2)];
    }
    ASSERT_EQ(out, expected) << "length " << length;
  }
}

TEST_F(FrameDecoderTest, ScrambledJpegDecodesOnlyAfterUnscrambling) {
  const std::vector<std::uint8_t> jpeg = EncodeJpeg(720, 240);
  FrameDecoder decoder(VideoStandard::kNtsc, &target);
  EXPECT_EQ(Show(decoder, MakeBlock({}, jpeg)), DisplayResult::kShown);

  // The same JPEG sent without the word exchange is not a JPEG after unscrambling.
  std::vector<std::uint8_t> plain = MakeBlock({}, jpeg);
  testing::SwapPayloadWords(plain);
  EXPECT_EQ(Show(decoder, plain), DisplayResult::kDecodeFailed);
  EXPECT_EQ(target.presented, 1);
}

TEST_F(FrameDecoderTest, DamageGuardDropsSixMarksAndToleratesFive) {
  const std::vector<std::uint8_t> jpeg = EncodeJpeg(320, 240);
  HeaderFields f;
  f.resolutionCode = 3;
  std::vector<std::uint8_t> block = MakeBlock(f, jpeg);
  // Room for the guard offsets 0x200 .. 0x1600, inside the zero padding after the JPEG.
  block.resize(std::max<std::size_t>(block.size(), 0x1800), 0);
  FrameDecoder decoder(VideoStandard::kNtsc, &target);
  const std::size_t marks[] = {0x200, 0x600, 0xA00, 0xE00, 0x1200, 0x1600};

  std::vector<std::uint8_t> five = block;
  std::vector<std::uint8_t> six = block;
  std::vector<std::uint8_t> offGuard = block;
  for (std::size_t i = 0; i < 6; ++i) {
    if (i < 5) five[marks[i]] = 0xCC;
    six[marks[i]] = 0xCC;
    offGuard[marks[i] + 1] = 0xCC;  // next to the guard offsets: not counted
  }
  EXPECT_EQ(CountDamageMarks(five.data(), five.size()), 5);
  EXPECT_EQ(CountDamageMarks(six.data(), six.size()), 6);
  EXPECT_EQ(CountDamageMarks(offGuard.data(), offGuard.size()), 0);
  // Guard bytes at or past the record length are not looked at.
  EXPECT_EQ(CountDamageMarks(six.data(), 0x1600), 5);

  ASSERT_TRUE(decoder.ParseHeader(block.data()));
  decoder.DisplayFrame(six.data(), six.size());
  EXPECT_EQ(decoder.LastResult(), DisplayResult::kDamaged);
  EXPECT_EQ(target.targetCalls, 0);
  decoder.DisplayFrame(five.data(), five.size());
  EXPECT_EQ(decoder.LastResult(), DisplayResult::kShown);
}

TEST_F(FrameDecoderTest, RecordsThatCannotBeShownAreDroppedAtTheirStep) {
  const std::vector<std::uint8_t> jpeg720 = EncodeJpeg(720, 240);
  FrameDecoder decoder(VideoStandard::kNtsc, &target);

  // A JPEG of another size than the resolution code says.
  HeaderFields small;
  small.resolutionCode = 3;
  EXPECT_EQ(Show(decoder, MakeBlock(small, jpeg720)), DisplayResult::kWrongSize);
  // PAL decoder, NTSC picture.
  FrameDecoder pal(VideoStandard::kPal, &target);
  EXPECT_EQ(Show(pal, MakeBlock({}, jpeg720)), DisplayResult::kWrongSize);
  // A JPEG cut short.
  std::vector<std::uint8_t> cutJpeg(jpeg720.begin(), jpeg720.begin() + jpeg720.size() / 2);
  EXPECT_EQ(Show(decoder, MakeBlock({}, cutJpeg)), DisplayResult::kDecodeFailed);
  // An empty payload.
  HeaderFields empty;
  empty.lengthWord = 0x0089;
  std::vector<std::uint8_t> header = MakeHeader(empty);
  EXPECT_EQ(Show(decoder, header), DisplayResult::kDecodeFailed);
  // Lengths outside what a header allows.
  decoder.DisplayFrame(header.data(), 15);
  EXPECT_EQ(decoder.LastResult(), DisplayResult::kBadLength);
  std::vector<std::uint8_t> huge(kMaxRecordLength + 1, 0);
  decoder.DisplayFrame(huge.data(), huge.size());
  EXPECT_EQ(decoder.LastResult(), DisplayResult::kBadLength);
  EXPECT_EQ(target.presented, 0);

  // No pane for the channel: dropped before the decoder is asked.
  target.pane = -1;
  EXPECT_EQ(Show(decoder, MakeBlock({}, jpeg720)), DisplayResult::kNoPane);
  target.pane = 3;
  EXPECT_EQ(Show(decoder, MakeBlock({}, jpeg720)), DisplayResult::kShown);
  EXPECT_EQ(target.presentedPane, 3);
}

// The automatic standard: the first picture of the record's width and 240 or 288 lines decides,
// once; pictures that fit neither, or that do not decode, leave it open.
struct AutoCase {
  const char* name;
  std::vector<int> heights;  // the pictures in order; 0 stands for a 720 x 288 JPEG cut short
  std::vector<DisplayResult> results;
  VideoStandard decided;
};

class AutoStandardTest : public FrameDecoderTest, public ::testing::WithParamInterface<AutoCase> {};

TEST_P(AutoStandardTest, FirstPictureThatFitsDecides) {
  const AutoCase& c = GetParam();
  FrameDecoder decoder(VideoStandard::kAuto, &target);
  EXPECT_EQ(decoder.Standard(), VideoStandard::kAuto);
  EXPECT_EQ(decoder.PictureHeight(), 0);
  ASSERT_EQ(c.heights.size(), c.results.size());
  for (std::size_t i = 0; i < c.heights.size(); ++i) {
    std::vector<std::uint8_t> jpeg = EncodeJpeg(720, c.heights[i] == 0 ? 288 : c.heights[i]);
    if (c.heights[i] == 0) jpeg.resize(jpeg.size() / 2);
    EXPECT_EQ(Show(decoder, MakeBlock({}, jpeg)), c.results[i]) << c.name << " picture " << i;
  }
  EXPECT_EQ(decoder.Standard(), c.decided) << c.name;
  EXPECT_EQ(decoder.RequestedStandard(), VideoStandard::kAuto);
  if (c.decided != VideoStandard::kAuto) {
    EXPECT_EQ(target.height, FrameDecoder::HeightOf(c.decided) - 20) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, AutoStandardTest,
    ::testing::Values(
        AutoCase{
            "pal", {288, 288}, {DisplayResult::kShown, DisplayResult::kShown}, VideoStandard::kPal},
        AutoCase{"ntsc",
                 {240, 240},
                 {DisplayResult::kShown, DisplayResult::kShown},
                 VideoStandard::kNtsc},
        // Once decided, a picture of the other standard is the wrong size.
        AutoCase{"pal then ntsc",
                 {288, 240},
                 {DisplayResult::kShown, DisplayResult::kWrongSize},
                 VideoStandard::kPal},
        AutoCase{"neither, then pal",
                 {300, 288},
                 {DisplayResult::kWrongSize, DisplayResult::kShown},
                 VideoStandard::kPal},
        // A cut PAL picture has a readable size but does not decode: only a decoded picture
        // decides.
        AutoCase{"cut pal, then ntsc",
                 {0, 240},
                 {DisplayResult::kDecodeFailed, DisplayResult::kShown},
                 VideoStandard::kNtsc},
        AutoCase{"neither", {300}, {DisplayResult::kWrongSize}, VideoStandard::kAuto}));

TEST_F(FrameDecoderTest, AutoStandardIgnoresAPayloadThatIsNoJpeg) {
  FrameDecoder decoder(VideoStandard::kAuto, &target);
  std::vector<std::uint8_t> garbage(4000, 0x5A);
  EXPECT_EQ(Show(decoder, MakeBlock({}, garbage)), DisplayResult::kDecodeFailed);
  EXPECT_EQ(decoder.Standard(), VideoStandard::kAuto);
  EXPECT_EQ(Show(decoder, MakeBlock({}, EncodeJpeg(720, 240))), DisplayResult::kShown);
  EXPECT_EQ(decoder.Standard(), VideoStandard::kNtsc);
}

// The per-channel drop report says how many records of a channel were dropped and why the last
// one was; records shown and records without a pane in the layout are no trouble.
TEST_F(FrameDecoderTest, TroubleReportNamesTheReasonPerChannel) {
  FrameDecoder decoder(VideoStandard::kNtsc, &target);
  decoder.SetChannelCount(4);
  const std::vector<std::uint8_t> pal = EncodeJpeg(720, 288);
  const std::vector<std::uint8_t> ntsc = EncodeJpeg(720, 240);
  HeaderFields ch1;
  ch1.channel = 1;
  HeaderFields ch2;
  ch2.channel = 2;
  HeaderFields ch4;  // the parser lets channel N of an N-channel unit through
  ch4.channel = 4;
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Show(decoder, MakeBlock(ch1, pal)), DisplayResult::kWrongSize);
  EXPECT_EQ(Show(decoder, MakeBlock(ch2, ntsc)), DisplayResult::kShown);
  std::vector<std::uint8_t> cut = ntsc;
  cut.resize(cut.size() / 2);
  EXPECT_EQ(Show(decoder, MakeBlock(ch2, cut)), DisplayResult::kDecodeFailed);
  target.pane = -1;
  EXPECT_EQ(Show(decoder, MakeBlock(ch2, ntsc)), DisplayResult::kNoPane);
  target.pane = 0;
  const int targetCalls = target.targetCalls;
  EXPECT_EQ(Show(decoder, MakeBlock(ch4, ntsc)), DisplayResult::kBeyondUnit);
  EXPECT_EQ(target.targetCalls, targetCalls) << "a channel the DVR lacks asks for no pane";

  const DecodeTrouble t1 = decoder.Trouble(1);
  EXPECT_EQ(t1.shown, 0);
  EXPECT_EQ(t1.failed, 3);
  EXPECT_EQ(t1.lastFailure, DisplayResult::kWrongSize);
  EXPECT_EQ(t1.pictureWidth, 720);
  EXPECT_EQ(t1.pictureHeight, 288);
  EXPECT_EQ(t1.expectedWidth, 720);
  EXPECT_EQ(t1.expectedHeight, 240);
  EXPECT_STREQ(DisplayResultText(t1.lastFailure), "wrong picture size for the video standard");

  const DecodeTrouble t2 = decoder.Trouble(2);
  EXPECT_EQ(t2.shown, 1);
  EXPECT_EQ(t2.failed, 1);
  EXPECT_EQ(t2.lastFailure, DisplayResult::kDecodeFailed);
  EXPECT_STREQ(DisplayResultText(t2.lastFailure), "damaged JPEG");

  const DecodeTrouble t4 = decoder.Trouble(4);
  EXPECT_EQ(t4.failed, 1);
  EXPECT_EQ(t4.lastFailure, DisplayResult::kBeyondUnit);

  const DecodeTrouble t0 = decoder.Trouble(0);
  EXPECT_EQ(t0.shown + t0.failed, 0);
  EXPECT_EQ(t0.lastFailure, DisplayResult::kNone);
  EXPECT_EQ(decoder.Trouble(16).failed, 0);
  EXPECT_STREQ(DisplayResultText(DisplayResult::kNoPane), "");
}

TEST_F(FrameDecoderTest, WatermarkAndAdjustChangeThePictureOnlyWhenAsked) {
  const std::vector<std::uint8_t> jpeg = EncodeJpeg(720, 240, 9);
  const std::vector<std::uint8_t> block = MakeBlock({}, jpeg);
  FrameDecoder decoder(VideoStandard::kNtsc, &target);

  ASSERT_EQ(Show(decoder, block), DisplayResult::kShown);
  const std::vector<std::uint8_t> plain = target.pixels;

  target.watermark = true;
  ASSERT_EQ(Show(decoder, block), DisplayResult::kShown);
  std::size_t changed = 0;
  const auto rowBytes = static_cast<std::size_t>(target.width) * 3;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (target.pixels[i] != plain[i]) {
      ++changed;
      // The mark sits in the lower right corner of what survives the crop (rows are bottom-up).
      EXPECT_LT(i / rowBytes, static_cast<std::size_t>(target.height / 4)) << i;
      EXPECT_GE(i % rowBytes, rowBytes / 2) << i;
    }
  }
  EXPECT_GT(changed, 300u);
  EXPECT_LT(changed, plain.size() / 50);  // a small mark, not a wash over the picture

  target.watermark = false;
  target.adjust.brightness = 40;
  ASSERT_EQ(Show(decoder, block), DisplayResult::kShown);
  for (std::size_t i = 0; i < plain.size(); i += 97) {
    EXPECT_EQ(target.pixels[i], std::min(255, plain[i] + 40)) << i;
  }
  target.adjust.brightness = 0;
  target.adjust.contrast = 64;  // half contrast around mid-grey
  ASSERT_EQ(Show(decoder, block), DisplayResult::kShown);
  for (std::size_t i = 0; i < plain.size(); i += 97) {
    EXPECT_EQ(target.pixels[i], (plain[i] - 128) * 64 / 128 + 128) << i;
  }
  target.adjust = PaneAdjust{};
  ASSERT_EQ(Show(decoder, block), DisplayResult::kShown);
  EXPECT_EQ(target.pixels, plain);
}

// The mark must read on any picture: on black, white and grey, some of its pixels stand out by
// a good part of the range, and it stays a small mark in the lower right corner.
TEST(WatermarkTest, VisibleOnDarkBrightAndGreyPictures) {
  struct Case {
    int width;
    int height;
    std::uint8_t level;
  };
  for (const Case c : {Case{720, 240, 0}, Case{720, 288, 255}, Case{320, 240, 128},
                       Case{368, 288, 255}, Case{640, 240, 0}}) {
    const std::size_t bytes = static_cast<std::size_t>(c.width) * c.height * 3;
    std::vector<std::uint8_t> picture(bytes, c.level);
    BlendWatermark(picture.data(), c.width, c.height);
    std::size_t changed = 0;
    int widest = 0;
    const auto rowBytes = static_cast<std::size_t>(c.width) * 3;
    for (std::size_t i = 0; i < bytes; ++i) {
      if (picture[i] == c.level) continue;
      ++changed;
      widest = std::max(widest, std::abs(picture[i] - c.level));
      const std::size_t row = i / rowBytes;  // bottom-up
      const std::size_t column = (i % rowBytes) / 3;
      // Inside the 10-pixel crop border on every side, in the lower right quarter.
      EXPECT_GE(row, 10u) << c.width;
      EXPECT_LT(row, static_cast<std::size_t>(c.height / 4)) << c.width;
      EXPECT_GE(column, static_cast<std::size_t>(c.width / 2)) << c.width;
      EXPECT_LT(column, static_cast<std::size_t>(c.width - 10)) << c.width;
    }
    EXPECT_GE(widest, 90) << c.width << " level " << int{c.level};
    EXPECT_GT(changed, 300u) << c.width;
    EXPECT_LT(changed, bytes / 50) << c.width;
  }
}

// The parity and time tests run in one fixed zone, so that local time is known.
class FrameTrackingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    if (tz != nullptr) savedTz_ = tz;
    hadTz_ = tz != nullptr;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (hadTz_) {
      setenv("TZ", savedTz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  bool ParseOne(int channel, bool odd, int pictureMode = 0) {
    HeaderFields f;
    f.channel = channel;
    f.oddField = odd;
    f.pictureMode = pictureMode;
    return decoder.ParseHeader(MakeHeader(f).data());
  }
  FrameDecoder decoder;

 private:
  std::string savedTz_;
  bool hadTz_ = false;
};

TEST_F(FrameTrackingTest, AlternatingParitySetsTheFlagAfterTheFifthChange) {
  // The first record only becomes the previous channel.
  ASSERT_TRUE(ParseOne(2, false));
  EXPECT_EQ(decoder.PreviousChannel(), 2);
  EXPECT_EQ(decoder.LastParity(2), -1);
  EXPECT_EQ(decoder.AlternationCounter(), 0);
  // Against the initial -1 the second record already counts as a change.
  bool odd = true;
  for (int change = 1; change <= 4; ++change, odd = !odd) {
    ASSERT_TRUE(ParseOne(2, odd));
    EXPECT_EQ(decoder.AlternationCounter(), change);
    EXPECT_TRUE(decoder.ParityChanged(2));
    EXPECT_FALSE(decoder.AlternatingStream()) << change;
  }
  ASSERT_TRUE(ParseOne(2, odd));
  EXPECT_EQ(decoder.AlternationCounter(), 5);
  EXPECT_TRUE(decoder.AlternatingStream());
  EXPECT_TRUE(decoder.Info().alternatingStream);
  // The counter stays capped, and a repeated parity keeps the stream alternating.
  ASSERT_TRUE(ParseOne(2, odd));
  EXPECT_EQ(decoder.AlternationCounter(), 5);
  EXPECT_TRUE(decoder.AlternatingStream());
  EXPECT_TRUE(decoder.ParityChanged(2));

  // A record of another channel resets the stream state.
  ASSERT_TRUE(ParseOne(6, odd));
  EXPECT_FALSE(decoder.AlternatingStream());
  EXPECT_EQ(decoder.AlternationCounter(), 0);
  EXPECT_FALSE(decoder.ParityChanged(6));
  EXPECT_EQ(decoder.PreviousChannel(), 6);
}

TEST_F(FrameTrackingTest, SameParityAndSideBySideModeDoNotCount) {
  ASSERT_TRUE(ParseOne(1, true));
  ASSERT_TRUE(ParseOne(1, true));  // -1 -> 2: one change
  ASSERT_TRUE(ParseOne(1, true));  // same parity
  EXPECT_EQ(decoder.AlternationCounter(), 1);
  EXPECT_FALSE(decoder.ParityChanged(1));
  // Two channels side by side: parity is neither compared nor remembered.
  ASSERT_TRUE(ParseOne(1, false, 3));
  EXPECT_EQ(decoder.AlternationCounter(), 1);
  EXPECT_EQ(decoder.LastParity(1), 2);

  decoder.ResetTracking();
  EXPECT_EQ(decoder.PreviousChannel(), -1);
  EXPECT_EQ(decoder.LastParity(1), -1);
  EXPECT_EQ(decoder.AlternationCounter(), 0);
  EXPECT_FALSE(decoder.ParityChanged(1));
}

TEST_F(FrameTrackingTest, TimeTextFromLocalTimeAndKeptWithoutADate) {
  struct Case {
    int year, month, day, hour, minute, second;
    const char* text;
  };
  const Case cases[] = {
      {2026, 12, 24, 13, 45, 30, "2026/12/24 13:45:30"},
      {2127, 1, 1, 0, 0, 0, "2127/01/01 00:00:00"},
      // Out-of-range fields roll over as mktime normalises them.
      {2026, 13, 1, 0, 0, 0, "2027/01/01 00:00:00"},
      {2026, 2, 31, 0, 0, 0, "2026/03/03 00:00:00"},
      {2026, 12, 31, 23, 59, 63, "2027/01/01 00:00:03"},
      {2026, 6, 30, 31, 63, 0, "2026/07/01 08:03:00"},
  };
  for (const Case& c : cases) {
    HeaderFields f;
    f.year = c.year;
    f.month = c.month;
    f.day = c.day;
    f.hour = c.hour;
    f.minute = c.minute;
    f.second = c.second;
    ASSERT_TRUE(decoder.ParseHeader(MakeHeader(f).data()));
    EXPECT_STREQ(decoder.TimeText(), c.text);
    EXPECT_STREQ(decoder.Note().timeText, c.text);
  }
  HeaderFields dated;
  ASSERT_TRUE(decoder.ParseHeader(MakeHeader(dated).data()));
  EXPECT_EQ(decoder.Info().recordTime, 1798119930);  // 2026-12-24 13:45:30 UTC

  for (const auto& [month, day] : {std::pair{0, 24}, {12, 0}, {0, 0}}) {
    HeaderFields f;
    f.month = month;
    f.day = day;
    f.year = 2001;
    const std::time_t before = std::time(nullptr);
    ASSERT_TRUE(decoder.ParseHeader(MakeHeader(f).data()));
    EXPECT_STREQ(decoder.TimeText(), "2026/12/24 13:45:30");
    EXPECT_GE(decoder.Info().recordTime, before);
    EXPECT_LE(decoder.Info().recordTime, std::time(nullptr));
  }
  // The same dated header again after undated ones stamps its own time, not the arrival time.
  ASSERT_TRUE(decoder.ParseHeader(MakeHeader(dated).data()));
  EXPECT_EQ(decoder.Info().recordTime, 1798119930);
}

// Records stream in second by second across clock changes: the record time and its text are
// what mktime gives for the header's fields, in zones with hour and half-hour changes.
TEST_F(FrameTrackingTest, RecordTimeAcrossClockChangesMatchesMktime) {
  struct Zone {
    const char* tz;
    int month;
    int day;  // a day with a clock change
  };
  const Zone zones[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3", 3, 29},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 10, 25},
      {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", 10, 4},
      {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", 4, 5},
  };
  for (const Zone& zone : zones) {
    setenv("TZ", zone.tz, 1);
    tzset();
    FrameDecoder local;
    for (int hour = 0; hour < 5; ++hour) {
      for (int minute = 0; minute < 60; ++minute) {
        for (const int second : {0, 29, 59}) {
          HeaderFields f;
          f.year = 2026;
          f.month = zone.month;
          f.day = zone.day;
          f.hour = hour;
          f.minute = minute;
          f.second = second;
          ASSERT_TRUE(local.ParseHeader(MakeHeader(f).data()));
          std::tm tm{};
          tm.tm_year = 126;
          tm.tm_mon = zone.month - 1;
          tm.tm_mday = zone.day;
          tm.tm_hour = hour;
          tm.tm_min = minute;
          tm.tm_sec = second;
          tm.tm_isdst = -1;
          ASSERT_NE(std::mktime(&tm), -1);
          char expected[32];
          std::strftime(expected, sizeof expected, "%Y/%m/%d %H:%M:%S", &tm);
          ASSERT_STREQ(local.TimeText(), expected) << zone.tz << " " << hour << ":" << minute;
          // The record time reads back as that text (in the repeated hour either instant does).
          const std::time_t t = local.Info().recordTime;
          std::tm back{};
          ASSERT_NE(localtime_r(&t, &back), nullptr);
          char readBack[32];
          std::strftime(readBack, sizeof readBack, "%Y/%m/%d %H:%M:%S", &back);
          ASSERT_STREQ(readBack, expected) << zone.tz << " " << hour << ":" << minute;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tessaly::video
