#include "tools/dvrsim/record_maker.h"

namespace tessaly::dvrsim {

int RecordMaker::Append(const RecordParams& params, std::vector<std::uint8_t>& out) {
  PictureParams picture;
  picture.channel = params.channel;
  picture.partner = params.pictureMode == 3 ? params.partner : -1;
  picture.resolutionCode = params.resolutionCode;
  picture.standard = params.standard;
  picture.sweepPosition = params.sweepPosition;
  jpeg_.clear();
  if (!pictures_.Compose(picture, TestPictureSource::ClockText(params.time), jpeg_)) return -1;
  HeaderFields header;
  header.time = params.time;
  header.channel = params.channel;
  header.resolutionCode = params.resolutionCode;
  header.pictureMode = params.pictureMode;
  header.oddField = params.oddField;
  header.eventA = params.eventA;
  header.eventB = params.eventB;
  header.eventC = params.eventC;
  return AppendRecord(out, header, jpeg_);
}

std::vector<std::uint8_t> MakeRecord(int channel, int resolutionCode, VideoStandard standard,
                                     const ClockFields& time) {
  RecordMaker maker;
  RecordParams params;
  params.channel = channel;
  params.resolutionCode = resolutionCode;
  params.standard = standard;
  params.time = time;
  std::vector<std::uint8_t> record;
  if (maker.Append(params, record) < 0) record.clear();
  return record;
}

}  // namespace tessaly::dvrsim
