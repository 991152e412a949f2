#include "tools/dvrsim/frame_format.h"

#include <algorithm>

namespace tessaly::dvrsim {

namespace {

std::tm TmOf(const ClockFields& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  return tm;
}

ClockFields FieldsOf(const std::tm& tm) {
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace

ClockFields AddSeconds(const ClockFields& time, long long seconds) {
  std::tm tm = TmOf(time);
  const std::time_t moved = timegm(&tm) + static_cast<std::time_t>(seconds);
  std::tm out{};
  gmtime_r(&moved, &out);
  return FieldsOf(out);
}

ClockFields LocalFieldsOf(std::time_t moment) {
  std::tm tm{};
  localtime_r(&moment, &tm);
  return FieldsOf(tm);
}

std::time_t LocalTimeOf(const ClockFields& time) {
  std::tm tm = TmOf(time);
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

int PayloadLengthOf(std::uint16_t lengthWord) {
  const int sectors = lengthWord >> 7;
  const int rest = lengthWord & 0x7F;
  if (rest == 0) return sectors * 512 - 32;
  return (sectors * 128 + rest) * 4 - 548;
}

std::optional<std::uint16_t> LengthWordFor(int payloadBytes) {
  if (payloadBytes < 0 || payloadBytes % 4 != 0) return std::nullopt;
  // Both forms are 4 * W minus a constant; try the R != 0 form first.
  for (const int bias : {548, 32}) {
    const int word = (payloadBytes + bias) / 4;
    if (word > 0xFFFF) continue;
    const auto candidate = static_cast<std::uint16_t>(word);
    if (PayloadLengthOf(candidate) == payloadBytes) return candidate;
  }
  return std::nullopt;
}

int RepresentableLength(int minBytes) {
  int length = std::max(0, (minBytes + 3) / 4 * 4);
  for (; length <= kMaxPayloadBytes; length += 4) {
    const auto word = LengthWordFor(length);
    if (word && (*word & 0x7F) != 0) return length;
  }
  return -1;
}

std::array<std::uint8_t, kHeaderBytes> PackHeader(const HeaderFields& f) {
  std::array<std::uint8_t, kHeaderBytes> h{};
  const ClockFields& t = f.time;
  h[0] = kMagicByte;
  h[1] = kMagicByte;
  h[2] = static_cast<std::uint8_t>(f.lengthWord >> 8);
  h[3] = static_cast<std::uint8_t>(f.lengthWord & 0xFF);
  h[4] = static_cast<std::uint8_t>((t.year - 2000) & 0x7F);
  h[5] = static_cast<std::uint8_t>((t.month & 0x0F) << 4);
  h[6] = static_cast<std::uint8_t>(((t.day & 0x1F) << 3) | ((t.hour >> 2) & 0x07));
  h[7] = static_cast<std::uint8_t>((t.hour & 0x03) << 6);
  h[8] = static_cast<std::uint8_t>(((t.minute & 0x3F) << 2) | ((t.second >> 4) & 0x03));
  h[9] = static_cast<std::uint8_t>(((t.second & 0x0F) << 4) | (f.eventA ? 0x08 : 0) |
                                   (f.eventB ? 0x04 : 0) | (f.eventC ? 0x02 : 0));
  h[10] = static_cast<std::uint8_t>((f.oddField ? 0x80 : 0) | ((f.channel & 0x0F) << 3));
  h[12] = static_cast<std::uint8_t>((f.pictureMode & 0x07) << 3);
  h[14] = static_cast<std::uint8_t>((f.resolutionCode & 0x03) << 6);
  return h;
}

void ExchangeWordHalves(std::span<std::uint8_t> bytes) {
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    std::swap(bytes[i], bytes[i + 2]);
    std::swap(bytes[i + 1], bytes[i + 3]);
  }
}

int MinimumPayloadFor(std::size_t jpegBytes) {
  // At least three zeros after the picture: the exchange of word halves then cannot move the
  // picture's last 0xFF to the end of the record, where a reader scanning for the next sync
  // would count it as a seventeenth 0xFF.
  return static_cast<int>(jpegBytes) + 3;
}

int AppendRecord(std::vector<std::uint8_t>& out, HeaderFields fields,
                 std::span<const std::uint8_t> jpeg) {
  const int length = RepresentableLength(MinimumPayloadFor(jpeg.size()));
  if (length < 0) return -1;
  fields.lengthWord = *LengthWordFor(length);
  const auto header = PackHeader(fields);
  const std::size_t start = out.size();
  out.resize(start + kSyncBytes + kHeaderBytes + static_cast<std::size_t>(length), 0);
  std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(start), kSyncBytes, kSyncByte);
  std::copy(header.begin(), header.end(),
            out.begin() + static_cast<std::ptrdiff_t>(start + kSyncBytes));
  const std::size_t payload = start + kSyncBytes + kHeaderBytes;
  std::copy(jpeg.begin(), jpeg.end(), out.begin() + static_cast<std::ptrdiff_t>(payload));
  ExchangeWordHalves(std::span(out).subspan(payload, static_cast<std::size_t>(length)));
  return length;
}

}  // namespace tessaly::dvrsim
