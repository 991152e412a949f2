// `tessaly-cli play`: logs on, plays one of the DVR's recordings back (an entry of its record or
// event list, or the record that holds a moment, found as the PlayBack dialog's Search finds it),
// receives, decodes and optionally records the played stream as `live` does, and ends the
// session as the window does at exit.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include <CLI/CLI.hpp>

#include "dvr_options.h"
#include "exit_codes.h"
#include "json_output.h"
#include "live_session.h"
#include "media/export/dvr_export.h"
#include "media/list_fetch.h"
#include "media/playback_start.h"
#include "media/record_list.h"
#include "stream_verb.h"
#include "verbs.h"

namespace tessaly::cli {

namespace {

// A list, and a time search's answer after its request, each come within this.
constexpr std::chrono::seconds kListWait{30};
constexpr std::chrono::seconds kSearchWait{60};
// After the live stream is stopped, what the DVR had sent of it still arrives; the played
// stream's count begins once nothing has come for kQuiet (kQuietLimit at most).
constexpr std::chrono::milliseconds kQuiet{300};
constexpr std::chrono::seconds kQuietLimit{3};
constexpr int kNormalSpeed = 5;

struct PlayCommand {
  LiveOptions options;
  std::string standard = "auto";
  long entry = -1;  // -1: --at
  std::string kind = "record";
  std::string at;
  std::string disk = "master";
  int speed = kNormalSpeed;
  bool json = false;
  // What the playback started from, for the report.
  media::SearchMoment moment;
  std::uint32_t played = 0;
  bool started = false;
};

bool ParseMoment(const std::string& text, media::SearchMoment* moment) {
  const std::string normal = media::NormalizeRecordTime(text);
  media::SearchMoment m;
  if (normal.empty() || std::sscanf(normal.c_str(), "%d/%d/%d %d:%d:%d", &m.year, &m.month, &m.day,
                                    &m.hour, &m.minute, &m.second) != 6) {
    return false;
  }
  // The DVR keeps two-digit years from 2000.
  if (m.year < 2000 || m.year > 2099 || m.month < 1 || m.month > 12 || m.day < 1 || m.day > 31 ||
      m.hour > 23 || m.minute > 59 || m.second > 59) {
    return false;
  }
  *moment = m;
  return true;
}

// Called right after the stop request: returns once nothing has arrived for kQuiet since the
// stop or the last record, whichever is later.
void WaitForQuiet(const ChannelCounter& counter) {
  const auto stopped = std::chrono::steady_clock::now();
  const auto limit = stopped + kQuietLimit;
  for (auto now = stopped; now < limit; now = std::chrono::steady_clock::now()) {
    if (now - std::max(stopped, counter.LastRecordTime()) >= kQuiet) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

const char* NoListText(link::ListKind kind) {
  return kind == link::ListKind::kRecord ? link::messages::kNoRecordLists.text
                                         : link::messages::kNoEventLists.text;
}

ExitCode PlayListEntry(PlayCommand& c, const SessionLink& link, int disk, std::string* message) {
  const link::ListKind kind = c.kind == "record" ? link::ListKind::kRecord : link::ListKind::kEvent;
  const media::FetchedList list = media::FetchList(link.core, link.lists, kind, disk, kListWait);
  switch (list.result) {
    case media::ListWait::Result::kEmpty:
      *message = NoListText(kind);
      return kExitListEmpty;
    case media::ListWait::Result::kTimedOut:
      *message = ExitCodeMessage(kExitListTimedOut);
      return kExitListTimedOut;
    case media::ListWait::Result::kWhole:
      break;
  }
  if (static_cast<std::size_t>(c.entry) >= list.Entries()) {
    *message = std::string(ExitCodeMessage(kExitNotFound)) + " (--entry " +
               std::to_string(c.entry) + ": the " + c.kind + " list has " +
               std::to_string(list.Entries()) + " entries)";
    return kExitNotFound;
  }
  c.played = static_cast<std::uint32_t>(c.entry);
  if (!media::PlayEntry(link.core, link.answers, kind, disk, list, c.played)) {
    *message = ExitCodeMessage(kExitEndedEarly);
    return kExitEndedEarly;
  }
  return kExitDone;
}

ExitCode SearchTime(PlayCommand& c, const SessionLink& link, int disk, std::string* message) {
  const media::SearchResult found =
      media::SearchByTime(link.core, link.lists, link.answers, disk, c.moment, kSearchWait);
  c.played = found.entry;
  ExitCode code = kExitDone;
  switch (found.outcome) {
    case media::SearchOutcome::kOk:
      return kExitDone;
    case media::SearchOutcome::kFail:
      code = kExitSearchFail;
      break;
    case media::SearchOutcome::kNoRecord:
      code = kExitNotFound;
      break;
    case media::SearchOutcome::kEmptyList:
      *message = NoListText(link::ListKind::kRecord);
      return kExitListEmpty;
    case media::SearchOutcome::kNoList:
      code = kExitListTimedOut;
      break;
    case media::SearchOutcome::kTimedOut:
      code = kExitSearchTimedOut;
      break;
  }
  *message = ExitCodeMessage(code);
  return code;
}

// Runs once the DVR has accepted the logon.
ExitCode StartPlayback(PlayCommand& c, const SessionLink& link, std::string* message) {
  // As the PlayBack dialog does when it opens: the DVR leaves the live view and stops the
  // stream the logon started.
  link.core.SendCommand(link::kind::kControl, link::group::kLive, link::code::kPlaybackMode, 0, 0);
  link.core.SendCommand(link::kind::kControl, link::group::kLive, link::code::kStopTransfer, 1, 0);
  WaitForQuiet(link.counter);
  const int disk = c.disk == "slave" ? 1 : 0;
  const ExitCode code =
      c.entry >= 0 ? PlayListEntry(c, link, disk, message) : SearchTime(c, link, disk, message);
  if (code != kExitDone) return code;
  c.started = true;
  // The DVR plays at the normal speed until told otherwise.
  if (c.speed != kNormalSpeed) {
    link.core.SendCommand(link::kind::kControl, link::group::kLive, link::code::kRemoteSpeed,
                          static_cast<std::uint32_t>(c.speed), 0);
  }
  return kExitDone;
}

Json PlayedJson(const PlayCommand& c) {
  Json played;
  played["disk"] = c.disk;
  if (c.entry >= 0) {
    played["kind"] = c.kind;
  } else {
    played["kind"] = "record";
    char at[24];
    std::snprintf(at, sizeof at, "%04d-%02d-%02dT%02d:%02d:%02d", c.moment.year, c.moment.month,
                  c.moment.day, c.moment.hour, c.moment.minute, c.moment.second);
    played["at"] = at;
  }
  played["entry"] = c.played;
  played["speed"] = c.speed;
  return played;
}

// The DVR took the request (an inactive entry plays nothing).
bool Played(const PlayCommand& c, const LiveResult& result) {
  return c.started && result.exitCode != kExitEntryInactive;
}

int RunPlay(const std::shared_ptr<PlayCommand>& command) {
  PlayCommand& c = *command;
  c.options.afterLogon = [command](const SessionLink& link, std::string* message) {
    return StartPlayback(*command, link, message);
  };
  const LiveResult result = RunLiveSession(c.options);
  c.options.afterLogon = nullptr;  // the step holds the command
  if (c.json) {
    Json report;
    if (Played(c, result)) report["played"] = PlayedJson(c);
    const Json run = LiveReportJson(c.options, result);
    for (const auto& [key, value] : run.items()) report[key] = value;
    PrintJson(report);
    return result.exitCode;
  }
  if (Played(c, result)) {
    std::printf("Played: %s list entry %u of the %s disk at speed %d\n",
                c.entry >= 0 ? c.kind.c_str() : "record", c.played, c.disk.c_str(), c.speed);
  }
  PrintLiveTextReport(result);
  return result.exitCode;
}

}  // namespace

void AddPlayVerb(CLI::App& app, VerbRun& run) {
  auto command = std::make_shared<PlayCommand>();
  PlayCommand& c = *command;
  CLI::App* verb = app.add_subcommand(
      "play",
      "Logs on to the DVR and plays a recording back: entry N of the record or event list of a "
      "disk, or the record that holds a moment (searched by time as the PlayBack dialog does). "
      "Receives and decodes the played stream, optionally records it, and prints a report per "
      "channel. Stops after N decoded records, after S seconds, or on SIGINT/SIGTERM.");
  CLI::Option* password = AddDvrOptions(*verb, c.options.dvr);
  CLI::Option* entry = verb->add_option("--entry", c.entry, "play entry N (from 0) of the list")
                           ->option_text("N")
                           ->check(CLI::Range(0L, 1999L));
  CLI::Option* kind = verb->add_option("--kind", c.kind, "the list of --entry (default record)")
                          ->option_text("record|event")
                          ->check(CLI::IsMember({"record", "event"}))
                          ->needs(entry);
  CLI::Option* at =
      verb->add_option("--at", c.at, "play the record that holds this moment (a time search)")
          ->option_text("\"YYYY-MM-DD HH:MM:SS\"")
          ->excludes(entry)
          ->excludes(kind);
  verb->add_option("--disk", c.disk, "the disk (default master)")
      ->option_text("master|slave")
      ->check(CLI::IsMember({"master", "slave"}));
  verb->add_option("--speed", c.speed, "the DVR's playback speed, 5 normal (default 5)")
      ->option_text("0..9")
      ->check(CLI::Range(0, 9));
  AddStreamOptions(*verb, c.options, c.standard);
  verb->add_flag("--json", c.json,
                 "print the report as one JSON object (with an \"error\" member on failure)")
      ->disable_flag_override();
  verb->footer(
      ExitCodesHelp({kExitDone, kExitUsage, kExitConnectFailed, kExitLogonRefused, kExitBackup,
                     kExitAvFailed, kExitEndedEarly, kExitNoLogonReply, kExitAvSilence,
                     kExitCommandClosed, kExitListEmpty, kExitListTimedOut, kExitNotFound,
                     kExitSearchFail, kExitEntryInactive, kExitSearchTimedOut}));
  verb->callback([command, password, entry, at, &run] {
    CheckDvrOptions(password);
    if (entry->count() == 0 && at->count() == 0) {
      throw CLI::ValidationError("play", "give --entry N or --at \"YYYY-MM-DD HH:MM:SS\"");
    }
    if (at->count() != 0 && !ParseMoment(command->at, &command->moment)) {
      throw CLI::ValidationError("--at", command->at + " is no time (YYYY-MM-DD HH:MM:SS)");
    }
    command->options.standard = StandardNamed(command->standard);
    run = [command] { return RunPlay(command); };
  });
}

}  // namespace tessaly::cli
