#include "video/frame_header.h"

namespace tessaly::video {

int PayloadLengthFromWord(std::uint16_t lengthWord) {
  const int sectors = lengthWord >> 7;
  const int rest = lengthWord & 0x7F;
  if (rest == 0) return sectors * 512 - 32;
  return (sectors * 128 + rest) * 4 - 548;
}

FrameHeader ReadFrameHeader(const std::uint8_t* b) {
  FrameHeader h;
  h.magicOk = b[0] == kHeaderMagic && b[1] == kHeaderMagic;
  h.lengthWord = static_cast<std::uint16_t>((b[2] << 8) | b[3]);
  h.payloadLength = PayloadLengthFromWord(h.lengthWord);
  h.year = (b[4] & 0x7F) + 2000;
  h.month = b[5] >> 4;
  h.day = b[6] >> 3;
  h.hour = ((b[6] & 0x07) << 2) | (b[7] >> 6);
  h.minute = b[8] >> 2;
  h.second = ((b[8] & 0x03) << 4) | (b[9] >> 4);
  h.eventA = (b[9] & 0x08) != 0;
  h.eventB = (b[9] & 0x04) != 0;
  h.eventC = (b[9] & 0x02) != 0;
  h.oddField = (b[10] & 0x80) != 0;
  h.channel = (b[10] >> 3) & 0x0F;
  h.pictureMode = (b[12] >> 3) & 0x07;
  h.resolutionCode = b[14] >> 6;
  return h;
}

int WidthForResolution(int resolutionCode) {
  switch (resolutionCode) {
    case 0:
      return 720;
    case 1:
      return 640;
    case 2:
      return 368;
    case 3:
      return 320;
    default:
      return -1;
  }
}

bool ChannelFitsUnit(int channel, int channelCount) {
  if (channelCount == 8 || channelCount == 9) return channel < channelCount;
  return channel <= channelCount;
}

}  // namespace tessaly::video
