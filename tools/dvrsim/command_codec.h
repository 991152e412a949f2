// The DVR side of the command connection: requests as the client writes them (a 12-byte header,
// then a payload whose length follows from kind and group) and the 52-byte replies.  Integers
// are little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessaly::dvrsim {

inline constexpr std::size_t kRequestHeaderBytes = 12;
inline constexpr std::size_t kReplyBytes = 52;
inline constexpr std::size_t kListEntryBytes = 16;
// A 4-channel unit sends its lists in chunks of this many entries.
inline constexpr std::size_t kEntriesPerChunk = 50;

enum Kind : std::uint8_t { kKindControl = 1, kKindLogon = 2, kKindIgnored = 3, kKindClose = 9 };
enum Group : std::uint8_t {
  kGroupLive = 1,
  kGroupLogon = 2,
  kGroupRecordList = 3,
  kGroupEventList = 4,
  kGroupListPlayback = 5,
  kGroupTimeSearch = 6,
};

struct Request {
  std::vector<std::uint8_t> bytes;  // the whole request as received
  std::uint8_t kind() const { return bytes[2]; }
  std::uint8_t group() const { return bytes[3]; }
  std::uint8_t code() const { return bytes[4]; }
  std::uint8_t at(std::size_t i) const { return i < bytes.size() ? bytes[i] : 0; }
  std::uint32_t u32(std::size_t offset) const;
};

// Payload length of a request of this kind and group.
std::size_t RequestPayloadBytes(std::uint8_t kind, std::uint8_t group);

// Cuts requests out of the bytes of the command connection.  Bytes that cannot start a request
// (no AA AA) are passed over and reported as junk so that the log shows them.
class RequestReader {
 public:
  void Feed(std::span<const std::uint8_t> bytes);
  // 1 with a request, 2 with junk bytes in `junk`, 0 when more bytes are needed.
  int Next(Request& request, std::vector<std::uint8_t>& junk);

 private:
  std::vector<std::uint8_t> buffer_;
};

using Reply = std::array<std::uint8_t, kReplyBytes>;

// A reply: header (magic, kind, group, code, count 1) and payload bytes 12.. from `payload`.
Reply MakeReply(std::uint8_t kind, std::uint8_t group, std::uint8_t code,
                std::span<const std::uint8_t> payload = {});
Reply MakeCountReply(std::uint8_t group, std::uint32_t count);

struct LogonAnswer {
  std::uint8_t result = 1;        // 9 refuses
  std::uint8_t disks = 1;         // 0 none, 1 master, 2 slave, 3 both
  std::uint8_t channelByte = 16;  // 0 stands for 16
  bool backingUp = false;         // byte 15 = 2
};
Reply MakeLogonReply(const LogonAnswer& answer);

// The bytes of a list answer: the count reply, then either the bare entries or, on a 4-channel
// unit, chunk replies (byte 12 chunk index, byte 13 entries) each followed by its entries.
std::vector<std::uint8_t> MakeListAnswer(std::uint8_t group,
                                         std::span<const std::array<std::uint8_t, 16>> entries,
                                         bool inChunks);

// Logon requests carry the password in bytes 16..23; the log shows them as "**".
std::string FormatRequestHex(std::span<const std::uint8_t> bytes, bool maskPassword);

}  // namespace tessaly::dvrsim
