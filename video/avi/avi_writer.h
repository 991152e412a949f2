// One output file of an export: a single video stream, opened at the first frame (so a channel
// that sends nothing leaves no file), compressed by a libavcodec encoder from packed 24-bit BGR
// pictures.  An AVI file (the window's export) has a fixed rate and every frame a key frame; an
// MP4 file (the command line's shareable clip) takes each frame's own time.
//
// The writer is not thread-safe: the export serialises every call for one channel.  Every FFmpeg
// handle is owned here and released by Close or the destructor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tessaly::video {

// Encoder used when none is named: Microsoft Video-1, stream handler "MSVC".
inline constexpr const char* kDefaultAviEncoder = "msvideo1";
inline constexpr int kDefaultAviFrameRate = 30;

enum class VideoContainer {
  kAvi,  // frames at the writer's rate, all key frames
  kMp4   // frames at their own times (milliseconds), index in front
};

enum class AviWriteResult {
  kWritten,      // the frame went to the encoder (its bytes are counted once compressed)
  kIgnored,      // the writer is no longer usable; nothing happened
  kSizeSkipped,  // the frame's size differs from the first frame's; the writer stays usable
  kOpenFailed,   // the file, the stream or the encoder could not be set up; now unusable
  kWriteFailed   // the encoder or the file refused the frame (a full disk); now unusable
};

class AviWriter {
 public:
  // `fileName` is the file to create; `baseName` the name without sequence number and extension,
  // kept for rotation.  Nothing touches the disk until the first frame.
  AviWriter(std::string fileName, std::string baseName);
  ~AviWriter();
  AviWriter(const AviWriter&) = delete;
  AviWriter& operator=(const AviWriter&) = delete;

  // Before the first frame only; later calls have no effect on the open file.
  void SetFrameRate(int framesPerSecond);
  void SetEncoder(std::string encoderName);
  void SetContainer(VideoContainer container);

  // Appends one top-down packed BGR picture (rows of `strideBytes` bytes).  `timeMs` is the
  // frame's time in an MP4 file (made strictly rising); an AVI file ignores it.
  AviWriteResult WriteFrame(const std::uint8_t* pixels, int width, int height, int strideBytes,
                            std::int64_t timeMs = 0);

  // Drains the encoder, writes the index and closes the file.  False when any of that failed or
  // the writer had already failed after opening its file.  After a full disk the file still ends
  // complete with the frames before the one refused (its blocks are reserved ahead of each
  // frame where the file system can); a file left without any frame is removed.  Safe to call
  // more than once; the destructor calls it.
  bool Close();

  const std::string& fileName() const { return fileName_; }
  const std::string& baseName() const { return baseName_; }
  int frameRate() const { return frameRate_; }
  int width() const { return width_; }    // -1 until the first frame
  int height() const { return height_; }  // -1 until the first frame
  int frameIndex() const { return frameIndex_; }
  bool usable() const { return usable_; }
  // Sum of the compressed sizes of the frames written so far.
  std::int64_t bytesWritten() const { return bytesWritten_; }
  bool fileOpen() const { return out_ != nullptr; }

 private:
  struct Output;
  bool Open(int width, int height);
  bool EncodeAndWrite(bool flush);
  // Takes the disk blocks for a packet of `packetBytes` and the index; false on a full disk.
  bool Reserve(std::int64_t packetBytes);

  std::string fileName_;
  std::string baseName_;
  std::string encoderName_ = kDefaultAviEncoder;
  VideoContainer container_ = VideoContainer::kAvi;
  std::int64_t lastTimeMs_ = -1;
  int frameRate_ = kDefaultAviFrameRate;
  int width_ = -1;
  int height_ = -1;
  int frameIndex_ = 0;
  bool usable_ = true;
  bool failedAfterOpen_ = false;
  std::int64_t bytesWritten_ = 0;
  std::int64_t packetsWritten_ = 0;
  std::unique_ptr<Output> out_;
};

}  // namespace tessaly::video
