// `tessaly-cli devices`: the disks and CD-ROM drives a DVR disk can be read from, as the ScanDisk
// view lists them.
#include <cstdio>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "exit_codes.h"
#include "json_output.h"
#include "media/storage_device.h"
#include "verbs.h"

namespace tessaly::cli {

namespace {

int RunDevices(bool json) {
  media::DiskReader reader;
  reader.Enumerate();
  const auto& rows = reader.Rows();
  if (json) {
    Json devices = Json::array();
    for (const media::DeviceEntry& entry : rows) {
      Json device;
      device["name"] = entry.name;
      device["path"] = entry.path;
      device["sectors"] = entry.sectors;
      device["sectorSize"] = entry.sectorSize;
      device["cdrom"] = entry.isCdrom;
      devices.push_back(std::move(device));
    }
    Json report;
    report["devices"] = std::move(devices);
    PrintJson(report);
    return kExitDone;
  }
  if (rows.empty()) std::printf("No disk or CD-ROM drive can be read.\n");
  for (const media::DeviceEntry& entry : rows) {
    std::printf("%-24s %-7s %10u sectors of %u bytes  %s\n", entry.path.c_str(),
                entry.isCdrom ? "CD-ROM" : "disk", entry.sectors, entry.sectorSize,
                entry.name.c_str());
  }
  return kExitDone;
}

}  // namespace

void AddDevicesVerb(CLI::App& app, VerbRun& run) {
  auto json = std::make_shared<bool>(false);
  CLI::App* verb = app.add_subcommand(
      "devices",
      "Lists the hard disks and CD-ROM drives this machine can read a DVR disk from (name, "
      "sectors, sector size, CD-ROM or not). Only devices that can be opened for reading count.");
  verb->add_flag("--json", *json, "print the list as one JSON object")->disable_flag_override();
  verb->footer(ExitCodesHelp({kExitDone, kExitUsage}));
  verb->callback([json, &run] { run = [json] { return RunDevices(*json); }; });
}

}  // namespace tessaly::cli
