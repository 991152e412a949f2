#include "tools/dvrsim/record_maker.h"

namespace tessaly::dvrsim {

int RecordMaker::Append(const RecordSpec& spec, std::vector<std::uint8_t>& out) {
  PictureSpec picture;
  picture.channel = spec.channel;
  picture.partner = spec.pictureMode == 3 ? spec.partner : -1;
  picture.resolutionCode = spec.resolutionCode;
  picture.standard = spec.standard;
  picture.sweepPosition = spec.sweepPosition;
  jpeg_.clear();
  if (!pictures_.Compose(picture, TestPictureSource::ClockText(spec.time), jpeg_)) return -1;
  HeaderFields header;
  header.time = spec.time;
  header.channel = spec.channel;
  header.resolutionCode = spec.resolutionCode;
  header.pictureMode = spec.pictureMode;
  header.oddField = spec.oddField;
  header.eventA = spec.eventA;
  header.eventB = spec.eventB;
  header.eventC = spec.eventC;
  return AppendRecord(out, header, jpeg_);
}

std::vector<std::uint8_t> MakeRecord(int channel, int resolutionCode, VideoStandard standard,
                                     const ClockFields& time) {
  RecordMaker maker;
  RecordSpec spec;
  spec.channel = channel;
  spec.resolutionCode = resolutionCode;
  spec.standard = standard;
  spec.time = time;
  std::vector<std::uint8_t> record;
  if (maker.Append(spec, record) < 0) record.clear();
  return record;
}

}  // namespace tessaly::dvrsim
