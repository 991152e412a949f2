// `tessaly-cli lists`: logs on and prints one of the DVR's lists (the record list or the event
// list of a disk) with the cell texts of the PlayBack dialog, then ends the session as the
// window does at exit.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "dvr_options.h"
#include "exit_codes.h"
#include "json_output.h"
#include "link/connection.h"
#include "media/list_fetch.h"
#include "media/record_list.h"
#include "password_file.h"
#include "run_watch.h"
#include "stop_signal.h"
#include "verbs.h"

namespace tessaly::cli {

namespace {

// The logon, and a list after its request, each come within this.
constexpr std::chrono::seconds kLogonWait{60};
constexpr std::chrono::seconds kListWait{30};

struct ListsCommand {
  DvrOptions dvr;
  std::string disk = "master";
  std::string kind = "record";
  bool json = false;
};

// The stream is not looked at: a list needs no pictures.
class NoPictures final : public link::RecordSink {
 public:
  bool ParseHeader(const std::uint8_t*) override { return false; }
  link::RecordNote Note() const override { return {}; }
  void DisplayFrame(const std::uint8_t*, std::size_t) override {}
};

Json Time(const media::ListTime& time) {
  const auto iso = media::IsoListTime(time);
  return iso ? Json(*iso) : Json(nullptr);
}

int Print(const ListsCommand& c, const media::FetchedList& list, int channelCount) {
  const bool records = c.kind == "record";
  Json rows = Json::array();
  for (std::size_t i = 0; i < list.Entries(); ++i) {
    const std::uint8_t* bytes = list.bytes.data() + i * link::kListEntryBytes;
    if (records) {
      const media::RecordListEntry entry = media::ParseRecordEntry(bytes);
      const media::RecordRowTexts row = media::RecordRow(i, entry);
      if (c.json) {
        Json r;
        r["index"] = i;
        r["start"] = Time(entry.start);
        r["end"] = Time(entry.end);
        r["lba"] = row.lba;
        rows.push_back(std::move(r));
      } else {
        std::printf("%6s  %s  %s  %s\n", row.index.c_str(), row.start.c_str(), row.end.c_str(),
                    row.lba.c_str());
      }
    } else {
      const media::EventListEntry entry = media::ParseEventEntry(bytes);
      const media::EventRowTexts row = media::EventRow(i, entry, channelCount);
      const char* name = media::EventNameEnglish(entry.kind);
      if (c.json) {
        Json r;
        r["index"] = i;
        r["time"] = Time(entry.time);
        r["name"] = name;
        r["channel"] = row.channel;
        r["lba"] = row.lba;
        rows.push_back(std::move(r));
      } else {
        std::printf("%6s  %s  %-9s  %-8s  %s\n", row.index.c_str(), row.start.c_str(), name,
                    row.channel.c_str(), row.lba.c_str());
      }
    }
  }
  if (c.json) {
    Json report;
    report["kind"] = c.kind;
    report["disk"] = c.disk;
    report["entries"] = std::move(rows);
    PrintJson(report);
  }
  return kExitDone;
}

int Fail(const ListsCommand& c, int code, const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  if (c.json) {
    Json failure;
    failure["kind"] = c.kind;
    failure["disk"] = c.disk;
    failure["error"] = ErrorMember(code, message);
    PrintJson(failure);
  }
  return code;
}

int RunLists(const ListsCommand& c) {
  link::SessionSettings settings;
  std::string error;
  if (!SettingsFor(c.dvr, &settings, &error)) return Fail(c, kExitUsage, error);

  const StopSignalGuard signals;
  RunEvents events;
  RunWatch watch(events, nullptr, 0);
  media::ListWait lists;
  lists.SetCancel(StopRequested);
  watch.SetWaits(&lists, nullptr);
  NoPictures sink;
  int exitCode = kExitDone;
  std::string message;
  media::FetchedList list;
  {
    link::Connection connection(watch, sink);
    connection.Connect(settings);
    Wipe(settings.password);
    const auto deadline = std::chrono::steady_clock::now() + kLogonWait;
    while (!watch.LoggedOn() && events.Code() == kExitDone && !StopRequested() &&
           std::chrono::steady_clock::now() < deadline) {
      events.WaitFor(std::chrono::milliseconds(20));
    }
    if (events.Code() != kExitDone) {
      exitCode = events.Code();
      message = events.Message();
    } else if (StopRequested()) {
      exitCode = kExitInterrupted;
      message = ExitCodeMessage(kExitInterrupted);
    } else if (!watch.LoggedOn()) {
      exitCode = kExitNoLogonReply;
      message = ExitCodeMessage(kExitNoLogonReply);
    } else {
      const link::ListKind kind =
          c.kind == "record" ? link::ListKind::kRecord : link::ListKind::kEvent;
      list = media::FetchList(connection, lists, kind, c.disk == "slave" ? 1 : 0, kListWait);
      if (StopRequested()) {
        exitCode = kExitInterrupted;
        message = ExitCodeMessage(kExitInterrupted);
      }
    }
    watch.StopReporting();
    connection.Shutdown();
    connection.WaitUntilIdle(std::chrono::seconds(5));
  }
  if (exitCode == kExitInterrupted) std::fprintf(stderr, "%s\n", message.c_str());
  if (exitCode != kExitDone) {
    // The session's own failures have said their line already.
    if (c.json) {
      Json failure;
      failure["error"] = ErrorMember(exitCode, message);
      PrintJson(failure);
    }
    return exitCode;
  }
  switch (list.result) {
    case media::ListWait::Result::kEmpty:
      return Fail(c, kExitListEmpty, c.kind == "record" ? "No Record Lists" : "No Event Lists");
    case media::ListWait::Result::kTimedOut:
      return Fail(c, kExitListTimedOut, "The DVR did not send the whole list within the limit.");
    case media::ListWait::Result::kWhole:
      break;
  }
  return Print(c, list, watch.ChannelCount());
}

}  // namespace

void AddListsVerb(CLI::App& app, VerbRun& run) {
  auto command = std::make_shared<ListsCommand>();
  CLI::App* verb = app.add_subcommand(
      "lists",
      "Logs on to the DVR and prints the record list (start, end, place on the disk) or the event "
      "list (time, event, channel, place) of one of its disks, as the PlayBack dialog shows them.");
  CLI::Option* password = AddDvrOptions(*verb, command->dvr);
  verb->add_option("--disk", command->disk, "the disk (default master)")
      ->option_text("master|slave")
      ->check(CLI::IsMember({"master", "slave"}));
  verb->add_option("--kind", command->kind, "which list (default record)")
      ->option_text("record|event")
      ->check(CLI::IsMember({"record", "event"}));
  verb->add_flag("--json", command->json,
                 "print the list as one JSON object, times in ISO 8601 (with an \"error\" member "
                 "on failure)")
      ->disable_flag_override();
  verb->footer(ExitCodesHelp({kExitDone, kExitUsage, kExitConnectFailed, kExitLogonRefused,
                              kExitBackup, kExitAvFailed, kExitEndedEarly, kExitNoLogonReply,
                              kExitCommandClosed, kExitListEmpty, kExitListTimedOut}));
  verb->callback([command, password, &run] {
    CheckDvrOptions(password);
    run = [command] { return RunLists(*command); };
  });
}

}  // namespace tessaly::cli
