#include "link/command_packet.h"

#include <arpa/inet.h>

#include <algorithm>
#include <string>

namespace tessaly::link {

namespace {

void PutHeader(CommandPacket& packet, std::uint32_t kindValue, std::uint32_t groupValue,
               std::uint32_t codeValue) {
  packet.bytes.fill(0);
  packet.bytes[0] = 0xAA;
  packet.bytes[1] = 0xAA;
  packet.bytes[2] = static_cast<std::uint8_t>(kindValue);
  packet.bytes[3] = static_cast<std::uint8_t>(groupValue);
  packet.bytes[4] = static_cast<std::uint8_t>(codeValue);
  // Bytes 5-7 reserved; count (u16 at 8) is always 1 on requests; bytes 10-11 reserved.
  packet.bytes[8] = 1;
  packet.length = kHeaderBytes + PayloadLength(kindValue, groupValue);
}

void PutU32(CommandPacket& packet, std::size_t offset, std::uint32_t value) {
  packet.bytes[offset] = static_cast<std::uint8_t>(value);
  packet.bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
  packet.bytes[offset + 2] = static_cast<std::uint8_t>(value >> 16);
  packet.bytes[offset + 3] = static_cast<std::uint8_t>(value >> 24);
}

void PutEntryTail(CommandPacket& packet, std::size_t offset, const PlaybackSelection& selection) {
  std::copy(selection.entryTail.begin(), selection.entryTail.end(),
            packet.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace

std::size_t PayloadLength(std::uint32_t kindValue, std::uint32_t groupValue) {
  if (kindValue == kind::kLogon) return 12;
  if (groupValue == group::kListPlayback) return 12;
  if (groupValue == group::kTimeSearch) return 16;
  return 4;
}

std::array<std::uint8_t, 4> ControlArgs(std::uint32_t value, std::uint32_t flag) {
  // Bits 8-15 and 24-31 of the value are not carried; callers pack a second small number
  // (channel, preset) into bits 16-23.
  const auto low = static_cast<std::uint8_t>(value & 0xFF);
  const auto third = static_cast<std::uint8_t>((value >> 16) & 0xFF);
  return {low, third, low, static_cast<std::uint8_t>(flag & 0xFF)};
}

CommandPacket BuildControlRequest(std::uint32_t groupValue, std::uint32_t codeValue,
                                  std::uint32_t value, std::uint32_t flag) {
  CommandPacket packet;
  PutHeader(packet, kind::kControl, groupValue, codeValue);
  packet.length = kHeaderBytes + 4;
  const auto args = ControlArgs(value, flag);
  std::copy(args.begin(), args.end(), packet.bytes.begin() + kHeaderBytes);
  return packet;
}

CommandPacket BuildLogonRequest(const LogonCredentials& credentials) {
  CommandPacket packet;
  PutHeader(packet, kind::kLogon, group::kLogon, code::kLogon);
  const std::size_t passwordBytes = std::min(credentials.password.size(), kPasswordBytes);
  packet.bytes[12] = credentials.userIsAdmin ? 1 : 0;
  packet.bytes[13] = static_cast<std::uint8_t>(passwordBytes);
  // Bytes 14-15 zero; the password is zero-padded to 8 bytes with no terminator of its own.
  std::copy_n(credentials.password.begin(), passwordBytes, packet.bytes.begin() + 16);
  return packet;
}

CommandPacket BuildListPlaybackRequest(std::uint32_t codeValue,
                                       const PlaybackSelection& selection) {
  CommandPacket packet;
  PutHeader(packet, kind::kControl, group::kListPlayback, codeValue);
  packet.bytes[12] = selection.listKind == ListKind::kRecord ? 1 : 0;
  packet.bytes[13] = selection.hddIndex;
  PutU32(packet, 16, selection.entryIndex);
  PutEntryTail(packet, 20, selection);
  return packet;
}

CommandPacket BuildTimeSearchRequest(std::uint32_t codeValue, const PlaybackSelection& selection) {
  CommandPacket packet;
  PutHeader(packet, kind::kControl, group::kTimeSearch, codeValue);
  packet.bytes[12] = static_cast<std::uint8_t>(selection.year - 2000);
  packet.bytes[13] = static_cast<std::uint8_t>(selection.month);
  packet.bytes[14] = static_cast<std::uint8_t>(selection.day);
  packet.bytes[15] = static_cast<std::uint8_t>(selection.hour);
  packet.bytes[16] = static_cast<std::uint8_t>(selection.minute);
  packet.bytes[18] = selection.hddIndex;
  PutU32(packet, 20, selection.entryIndex);
  PutEntryTail(packet, 24, selection);
  return packet;
}

CommandPacket BuildRequest(std::uint32_t kindValue, std::uint32_t groupValue,
                           std::uint32_t codeValue, std::uint32_t value, std::uint32_t flag,
                           const LogonCredentials& credentials,
                           const PlaybackSelection& selection) {
  if (kindValue == kind::kLogon) return BuildLogonRequest(credentials);
  if (kindValue == kind::kControl && groupValue == group::kListPlayback) {
    return BuildListPlaybackRequest(codeValue, selection);
  }
  if (kindValue == kind::kControl && groupValue == group::kTimeSearch) {
    return BuildTimeSearchRequest(codeValue, selection);
  }
  CommandPacket packet = BuildControlRequest(groupValue, codeValue, value, flag);
  packet.bytes[2] = static_cast<std::uint8_t>(kindValue);
  return packet;
}

void WipePacket(CommandPacket& packet) {
  volatile std::uint8_t* bytes = packet.bytes.data();
  for (std::size_t i = 0; i < packet.bytes.size(); ++i) bytes[i] = 0;
  packet.length = 0;
}

std::uint32_t Reply::Count() const {
  return static_cast<std::uint32_t>(bytes[12]) | static_cast<std::uint32_t>(bytes[13]) << 8 |
         static_cast<std::uint32_t>(bytes[14]) << 16 | static_cast<std::uint32_t>(bytes[15]) << 24;
}

bool IsLogonReply(const Reply& reply) {
  return reply.Kind() == kind::kLogon && reply.Group() == group::kLogon &&
         reply.Code() == code::kStatusNotice;
}

LogonReply ParseLogonReply(const Reply& reply) {
  LogonReply result;
  if (reply.Byte(15) == 2) {
    result.outcome = LogonOutcome::kBackup;
  } else if (reply.Byte(12) == 9) {
    result.outcome = LogonOutcome::kRefused;
  } else {
    result.outcome = LogonOutcome::kAccepted;
  }
  result.dvrDisks = reply.Byte(13);
  result.channelCount = NormaliseChannelCount(reply.Byte(14));
  return result;
}

int NormaliseChannelCount(int byteValue) {
  switch (byteValue) {
    case 1:
    case 4:
    case 8:
    case 9:
    case 16:
      return byteValue;
    default:
      return 16;
  }
}

bool IsPrivateAddress(std::string_view address) {
  // Only a dotted IPv4 address can be private; "10.example.com" is a host name.
  const std::string text(address);
  in_addr parsed{};
  if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) return false;
  if (address.starts_with("192.168.") || address.starts_with("10.")) return true;
  if (!address.starts_with("172.")) return false;
  const std::string_view rest = address.substr(4);
  const std::size_t dot = rest.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot > 3) return false;
  int second = 0;
  for (const char c : rest.substr(0, dot)) second = second * 10 + (c - '0');
  return second >= 16 && second <= 31;
}

LiveStartChoice ChooseLiveStart(const LiveStartInput& input) {
  LiveStartChoice choice;
  choice.request.group = group::kLive;
  choice.request.flag = 1;
  if (input.singlePane && input.oneChannelTransfer) {
    // A selection left over from a unit with more channels names a channel this one lacks and
    // would get no pictures at all; its first channel is asked for instead.
    const bool onUnit = input.channelCount <= 0 || input.selectedChannel < input.channelCount;
    const int channel = MapTransferChannel(input.channelCount, input.selectedPictureLayout,
                                           onUnit ? input.selectedChannel : 0);
    choice.request.code = code::kTransferSelect;
    choice.request.value = static_cast<std::uint32_t>(channel) << 16;
  } else if (input.singlePane) {
    choice.request.code = code::kTransferSelect;
    choice.request.value = 1;
  } else {
    choice.request.code = code::kStartAll;
    choice.request.value = input.origin == LiveStartOrigin::kLivePlay ? 255 : 15;
    choice.blankPanes = true;
  }
  return choice;
}

int MapTransferChannel(int channelCount, int pictureLayout, int selectedChannel) {
  const int c = std::clamp(selectedChannel, 0, 15);
  constexpr int kSideBySide = 3;
  if (pictureLayout != kSideBySide) return c;
  if (channelCount == 4 || channelCount == 16) return c & ~1;
  if (channelCount == 8 || channelCount == 9) {
    static constexpr std::array<int, 16> kPaired{0, 8,  0, 8,  2, 10, 2, 10,
                                                 4, 12, 4, 12, 6, 14, 6, 14};
    return kPaired[static_cast<std::size_t>(c)];
  }
  return c;
}

bool TransferSelectionSuppressed(ViewMode viewMode, std::uint32_t groupValue,
                                 std::uint32_t codeValue) {
  return groupValue == group::kLive && codeValue == code::kTransferSelect &&
         (viewMode == ViewMode::kScanDisk || viewMode == ViewMode::kFilePlay);
}

ListReadPlan PlanListCount(std::uint32_t count) {
  ListReadPlan plan;
  const std::uint64_t total = static_cast<std::uint64_t>(count) * kListEntryBytes;
  plan.storeBytes = static_cast<std::size_t>(std::min<std::uint64_t>(total, kListBufferBytes));
  plan.discardBytes = total - plan.storeBytes;
  return plan;
}

ListReadPlan PlanListChunk(std::uint8_t chunkIndex, std::uint8_t entries) {
  ListReadPlan plan;
  const std::size_t offset = std::size_t{chunkIndex} * kListChunkBytes;
  const std::size_t total = std::size_t{entries} * kListEntryBytes;
  plan.offset = std::min(offset, kListBufferBytes);
  plan.storeBytes = std::min(total, kListBufferBytes - plan.offset);
  plan.discardBytes = total - plan.storeBytes;
  return plan;
}

}  // namespace tessaly::link
