#include "tools/dvrsim/command_codec.h"

#include <algorithm>

namespace tessaly::dvrsim {

std::uint32_t Request::u32(std::size_t offset) const {
  return std::uint32_t{at(offset)} | (std::uint32_t{at(offset + 1)} << 8) |
         (std::uint32_t{at(offset + 2)} << 16) | (std::uint32_t{at(offset + 3)} << 24);
}

std::size_t RequestPayloadBytes(std::uint8_t kind, std::uint8_t group) {
  if (kind == kKindLogon) return 12;
  if (group == kGroupListPlayback) return 12;
  if (group == kGroupTimeSearch) return 16;
  return 4;
}

void RequestReader::Feed(std::span<const std::uint8_t> bytes) {
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

int RequestReader::Next(Request& request, std::vector<std::uint8_t>& junk) {
  if (buffer_.empty()) return 0;
  std::size_t start = 0;
  while (start + 1 < buffer_.size() && !(buffer_[start] == 0xAA && buffer_[start + 1] == 0xAA)) {
    ++start;
  }
  if (start + 1 == buffer_.size() && buffer_[start] != 0xAA) ++start;
  if (start > 0) {
    junk.assign(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start));
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start));
    return 2;
  }
  if (buffer_.size() < kRequestHeaderBytes) return 0;
  const std::size_t total = kRequestHeaderBytes + RequestPayloadBytes(buffer_[2], buffer_[3]);
  if (buffer_.size() < total) return 0;
  request.bytes.assign(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(total));
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(total));
  return 1;
}

Reply MakeReply(std::uint8_t kind, std::uint8_t group, std::uint8_t code,
                std::span<const std::uint8_t> payload) {
  Reply reply{};
  reply[0] = 0xAA;
  reply[1] = 0xAA;
  reply[2] = kind;
  reply[3] = group;
  reply[4] = code;
  reply[8] = 1;  // count, little-endian
  const std::size_t n = std::min(payload.size(), kReplyBytes - kRequestHeaderBytes);
  std::copy_n(payload.begin(), n, reply.begin() + kRequestHeaderBytes);
  return reply;
}

Reply MakeCountReply(std::uint8_t group, std::uint32_t count) {
  const std::array<std::uint8_t, 4> bytes = {
      static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8),
      static_cast<std::uint8_t>(count >> 16), static_cast<std::uint8_t>(count >> 24)};
  return MakeReply(kKindControl, group, 2, bytes);
}

Reply MakeLogonReply(const LogonAnswer& answer) {
  const std::array<std::uint8_t, 4> bytes = {answer.result, answer.disks, answer.channelByte,
                                             static_cast<std::uint8_t>(answer.backingUp ? 2 : 0)};
  return MakeReply(kKindLogon, kGroupLogon, 2, bytes);
}

std::vector<std::uint8_t> MakeListAnswer(std::uint8_t group,
                                         std::span<const std::array<std::uint8_t, 16>> entries,
                                         bool inChunks) {
  std::vector<std::uint8_t> out;
  const Reply count = MakeCountReply(group, static_cast<std::uint32_t>(entries.size()));
  out.insert(out.end(), count.begin(), count.end());
  auto appendEntries = [&out](std::span<const std::array<std::uint8_t, 16>> part) {
    for (const auto& entry : part) out.insert(out.end(), entry.begin(), entry.end());
  };
  if (!inChunks) {
    appendEntries(entries);
    return out;
  }
  // The chunk index is one byte: at most 256 chunks of 50 entries.
  for (std::size_t chunk = 0; chunk * kEntriesPerChunk < entries.size() && chunk < 256; ++chunk) {
    const std::size_t first = chunk * kEntriesPerChunk;
    const std::size_t n = std::min(kEntriesPerChunk, entries.size() - first);
    const std::array<std::uint8_t, 2> bytes = {static_cast<std::uint8_t>(chunk),
                                               static_cast<std::uint8_t>(n)};
    const Reply head = MakeReply(kKindControl, group, 5, bytes);
    out.insert(out.end(), head.begin(), head.end());
    appendEntries(entries.subspan(first, n));
  }
  return out;
}

std::string FormatRequestHex(std::span<const std::uint8_t> bytes, bool maskPassword) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 3);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text.push_back(' ');
    if (maskPassword && i >= 16 && i < 24) {
      text += "**";
    } else {
      text.push_back(kDigits[bytes[i] >> 4]);
      text.push_back(kDigits[bytes[i] & 0x0F]);
    }
  }
  return text;
}

}  // namespace tessaly::dvrsim
