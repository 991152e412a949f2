// Where the AV receiver hands every record it has framed: the frame decoder of the video layer
// implements this, tests put a fake behind it.  The link layer knows nothing of pictures.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaly::link {

// What the receiver needs from the last parsed header for its frame note.
struct RecordNote {
  int channel = 0;        // 0..15
  int payloadLength = 0;  // bytes after the 16-byte header, 0..65,536
  bool eventA = false;
  bool eventB = false;
  const char* timeText = "";  // "%Y/%m/%d %H:%M:%S"; valid until the next ParseHeader
};

// Called on the picture source's thread only.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  // Parses the 16 header bytes that follow the sync run.  False: not a valid video header, the
  // caller resynchronises.  True: Note().payloadLength payload bytes follow.
  virtual bool ParseHeader(const std::uint8_t* header) = 0;
  virtual RecordNote Note() const = 0;
  // `record` is the header directly followed by its payload, `length` = 16 + payload length.
  // Every failure drops the frame silently.
  virtual void DisplayFrame(const std::uint8_t* record, std::size_t length) = 0;
};

}  // namespace tessaly::link
