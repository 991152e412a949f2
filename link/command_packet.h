// The command-channel packet: requests the client writes and the 52-byte replies it reads.
//
// Every request is a 12-byte header (magic AA AA, kind, group, code, three reserved bytes, a
// count of 1, two reserved bytes) followed by a payload whose length is fixed by kind and group.
// All multi-byte integers are little-endian.  Packets are filled and read byte by byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tessaly::link {

inline constexpr std::size_t kHeaderBytes = 12;
inline constexpr std::size_t kReplyBytes = 52;
inline constexpr std::size_t kMaxRequestBytes = 28;
inline constexpr std::size_t kListEntryBytes = 16;
inline constexpr std::size_t kMaxListEntries = 2000;
inline constexpr std::size_t kListBufferBytes = kListEntryBytes * kMaxListEntries;  // 32,000
// A 4-channel DVR sends its lists in chunks of 50 entries.
inline constexpr std::size_t kListChunkBytes = 50 * kListEntryBytes;
inline constexpr std::size_t kPasswordBytes = 8;

namespace kind {
inline constexpr std::uint8_t kControl = 1;
inline constexpr std::uint8_t kLogon = 2;
inline constexpr std::uint8_t kIgnored = 3;
inline constexpr std::uint8_t kSessionClose = 9;
}  // namespace kind

namespace group {
inline constexpr std::uint8_t kLive = 1;
inline constexpr std::uint8_t kLogon = 2;
inline constexpr std::uint8_t kRecordList = 3;
inline constexpr std::uint8_t kEventList = 4;
inline constexpr std::uint8_t kListPlayback = 5;
inline constexpr std::uint8_t kTimeSearch = 6;
}  // namespace group

// Request codes; a reply carries the request code plus 1.
namespace code {
inline constexpr std::uint8_t kLogon = 1;
inline constexpr std::uint8_t kStartAll = 5;
inline constexpr std::uint8_t kStopTransfer = 9;
inline constexpr std::uint8_t kLivePageShown = 13;
inline constexpr std::uint8_t kRecStart = 17;
inline constexpr std::uint8_t kRecStop = 21;
inline constexpr std::uint8_t kSessionEnd = 25;
inline constexpr std::uint8_t kPlaybackMode = 29;
inline constexpr std::uint8_t kPrivateAddress = 37;
inline constexpr std::uint8_t kPublicAddress = 41;
inline constexpr std::uint8_t kPtzUp = 45;
inline constexpr std::uint8_t kPtzDown = 49;
inline constexpr std::uint8_t kPtzLeft = 53;
inline constexpr std::uint8_t kPtzRight = 57;
inline constexpr std::uint8_t kZoomIn = 61;
inline constexpr std::uint8_t kZoomOut = 65;
inline constexpr std::uint8_t kAutoPan = 69;
inline constexpr std::uint8_t kPreset = 73;
inline constexpr std::uint8_t kRemoteSpeed = 77;
inline constexpr std::uint8_t kTransferSelect = 128;
inline constexpr std::uint8_t kListRequest = 1;  // groups 3 and 4
inline constexpr std::uint8_t kPlayEntry = 1;    // group 5
inline constexpr std::uint8_t kSearchStart = 1;  // group 6
inline constexpr std::uint8_t kSearchStop = 5;   // group 6
// Replies.
inline constexpr std::uint8_t kStatusNotice = 2;  // group 1; also the answer code of groups 2-6
inline constexpr std::uint8_t kListChunk = 5;     // groups 3 and 4
}  // namespace code

enum class ListKind { kRecord, kEvent };

// The view the main window shows, `viewMode`.
enum class ViewMode : int { kNone = -1, kLive = 0, kPlayBack = 1, kScanDisk = 2, kFilePlay = 3 };

// A request ready to be written in one piece.
struct CommandPacket {
  std::array<std::uint8_t, kMaxRequestBytes> bytes{};
  std::size_t length = 0;
};

// What the logon request carries: whether the user id is exactly "admin", and the password
// bytes (already in the DVR's code page).  At most 8 bytes are sent.
struct LogonCredentials {
  bool userIsAdmin = false;
  std::string_view password;
};

// The remote-playback selections that list playback and time search requests carry.
struct PlaybackSelection {
  ListKind listKind = ListKind::kRecord;
  std::uint8_t hddIndex = 0;                // 0 master, 1 slave
  std::uint32_t entryIndex = 0;             // index of the selected entry in its list
  std::array<std::uint8_t, 4> entryTail{};  // bytes 12-15 of that entry as received
  int year = 2000;                          // search date and time, local calendar fields
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
};

std::size_t PayloadLength(std::uint32_t kindValue, std::uint32_t groupValue);

// `ControlArgs`: value bits 0-7, value bits 16-23, value bits 0-7 again, the flag's low byte.
std::array<std::uint8_t, 4> ControlArgs(std::uint32_t value, std::uint32_t flag);

CommandPacket BuildControlRequest(std::uint32_t groupValue, std::uint32_t codeValue,
                                  std::uint32_t value, std::uint32_t flag);
CommandPacket BuildLogonRequest(const LogonCredentials& credentials);
CommandPacket BuildListPlaybackRequest(std::uint32_t codeValue, const PlaybackSelection& selection);
CommandPacket BuildTimeSearchRequest(std::uint32_t codeValue, const PlaybackSelection& selection);

// The request `SendCommand` writes: kind 2 is a logon; kind 1 of group 5 or 6 a list playback or
// time search (value and flag ignored); any other request carries ControlArgs.
CommandPacket BuildRequest(std::uint32_t kindValue, std::uint32_t groupValue,
                           std::uint32_t codeValue, std::uint32_t value, std::uint32_t flag,
                           const LogonCredentials& credentials, const PlaybackSelection& selection);

// Overwrites the packet so no password stays in memory after the write.
void WipePacket(CommandPacket& packet);

// A 52-byte reply as read; field access by offset.
struct Reply {
  std::array<std::uint8_t, kReplyBytes> bytes{};

  std::uint8_t Kind() const { return bytes[2]; }
  std::uint8_t Group() const { return bytes[3]; }
  std::uint8_t Code() const { return bytes[4]; }
  std::uint8_t Byte(std::size_t offset) const { return bytes[offset]; }
  // Bytes 12-15 as one little-endian u32: the entry count of a list reply.
  std::uint32_t Count() const;
};

// The logon reply (kind 2, group 2, code 2).  Byte 15 = 2 (backing up) is tested before byte
// 12 = 9 (refused); every other byte 12 is an accepted logon.
enum class LogonOutcome { kBackup, kRefused, kAccepted };
struct LogonReply {
  LogonOutcome outcome = LogonOutcome::kRefused;
  int dvrDisks = 0;  // byte 13: bit 0 master, bit 1 slave
  int channelCount = 16;
};
bool IsLogonReply(const Reply& reply);
LogonReply ParseLogonReply(const Reply& reply);

// The channel count the layouts know: 1, 4, 8, 9 or 16.  0 means 16; a count outside that set
// comes from a faulty DVR and is shown as 16 panes.
int NormaliseChannelCount(int byteValue);

// Private-address rule for codes 37 / 41: "192.168.", "10.", or "172." followed by 16-31 and a
// dot.  A host name is never private.
bool IsPrivateAddress(std::string_view address);

// The control request of one transfer or list step, kind 1.
struct ControlRequest {
  std::uint32_t group = 0;
  std::uint32_t code = 0;
  std::uint32_t value = 0;
  std::uint32_t flag = 0;
};

enum class LiveStartOrigin {
  kLivePlay,      // the live "Play" button, and live start after logon
  kPlaybackPlay,  // remote playback "Play"
};

struct LiveStartInput {
  bool singlePane = false;
  bool oneChannelTransfer = false;  // `OneCh`
  int selectedChannel = 0;          // 0-15
  int selectedPictureLayout = 0;
  int channelCount = 16;
  LiveStartOrigin origin = LiveStartOrigin::kLivePlay;
};

struct LiveStartChoice {
  ControlRequest request;
  bool blankPanes = false;  // all panes are blanked before code 5
};

// Code 128 for one pane (one channel with `OneCh`, else all in single-pane mode), otherwise
// code 5 (255 from live Play, 15 after remote playback Play).  Flag 1 in every case.  A selected
// channel the unit does not have (one picked on a larger unit) asks for channel 0.
LiveStartChoice ChooseLiveStart(const LiveStartInput& input);

// The channel sent in a one-channel request: on a two-pictures-side-by-side frame (layout code
// 3) a 4/16-channel DVR wants the even channel, an 8/9-channel DVR its own pairing.
int MapTransferChannel(int channelCount, int pictureLayout, int selectedChannel);

// A transfer-selection request (group 1, code 128) is not sent while ScanDisk or FilePlay shows.
bool TransferSelectionSuppressed(ViewMode viewMode, std::uint32_t groupValue,
                                 std::uint32_t codeValue);

// How the entries announced by a list reply fall into the 32,000-byte buffer: storeBytes go to
// the buffer at offset, discardBytes follow on the stream and are read and dropped.
struct ListReadPlan {
  std::size_t offset = 0;
  std::size_t storeBytes = 0;
  std::uint64_t discardBytes = 0;
};
ListReadPlan PlanListCount(std::uint32_t count);
ListReadPlan PlanListChunk(std::uint8_t chunkIndex, std::uint8_t entries);

}  // namespace tessaly::link
