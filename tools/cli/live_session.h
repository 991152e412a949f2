// The session of `tessaly-cli live`: the GUI's connection core, AV receiver, frame decoder and
// local recorder, run without a window until a stop condition, then closed the way the application
// closes.  It prints only the human messages on standard error; the report is the caller's.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "channel_counter.h"
#include "dvr_options.h"
#include "exit_codes.h"
#include "link/connection.h"
#include "media/list_fetch.h"
#include "media/playback_start.h"
#include "video/frame_decoder.h"

namespace tessaly::cli {

// What a step after the logon has of the session: the core to send on, the waits its list and
// search answers go to, and the counter of the records received so far.
struct SessionLink {
  link::Connection& core;
  media::ListWait& lists;
  media::PlaybackWait& answers;
  const ChannelCounter& counter;
};

// Runs once on the calling thread when the DVR has accepted the logon, to ask for another
// stream than the live one (the remote playback of `play`).  Records are counted and recorded,
// and the stop conditions measured, only from its end on.  Returns kExitDone to go on
// receiving; else the run ends with that code and `*message` (printed by the session).
using AfterLogonStep = std::function<ExitCode(const SessionLink& link, std::string* message)>;

struct LiveOptions {
  DvrOptions dvr;
  int oneChannel = 0;     // 1..16 on the command line; 0: all channels
  long frames = 0;        // decoded records in total; 0: no limit
  double seconds = 0;     // 0: no limit
  std::string recordDir;  // empty: no recording
  video::VideoStandard standard = video::VideoStandard::kAuto;
  AfterLogonStep afterLogon;  // empty: the live stream the logon starts is the one received
};

struct LiveChannel {
  ChannelCounts counts;
  video::DecodeTrouble trouble;
};

struct LiveResult {
  int exitCode = 0;          // an ExitCode
  std::string errorMessage;  // the message that came with a failing exitCode
  bool loggedOn = false;     // without a logon there is nothing to report beyond the error
  int channelCount = 0;
  int disks = -1;  // the latest logon's
  std::int64_t decodedTotal = 0;
  std::array<LiveChannel, video::kMaxChannels> channels;
  std::vector<std::string> recordFiles;
};

// Installs the SIGINT/SIGTERM handlers for the run and removes them afterwards.
LiveResult RunLiveSession(const LiveOptions& options);

}  // namespace tessaly::cli
