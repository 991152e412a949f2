// Where the AV receiver hands every complete record for local recording.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaly::link {

// Implemented by the local recorder.  Called on the receive thread for every complete record,
// shown or not, while IsRecording() is true.
class RecordTap {
 public:
  virtual ~RecordTap() = default;
  virtual bool IsRecording() const = 0;
  // `block` is the 16-byte frame header followed directly by its payload; the recorder writes the
  // sixteen 0xFF sync bytes in front of it.
  virtual void Append(const std::uint8_t* block, std::size_t blockLength) = 0;
};

}  // namespace tessaly::link
