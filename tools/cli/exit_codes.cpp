#include "exit_codes.h"

#include "link/session.h"

namespace tessaly::cli {

namespace {

struct ExitCodeText {
  ExitCode code;
  const char* meaning;
  const char* message;
};

constexpr ExitCodeText kTexts[] = {
    {kExitDone, "done", ""},
    {kExitUsage,
     "wrong usage, or a password file, recording folder or .dvr file that cannot be used", ""},
    {kExitConnectFailed, "the command connection to the DVR failed",
     link::messages::kConnectSocketFailed.text},
    {kExitLogonRefused, "the DVR refused the logon", link::messages::kLogonFailed.text},
    {kExitBackup, "the DVR is backing up", link::messages::kBackupInDvr.text},
    {kExitAvFailed, "the AV connection failed or could not be prepared",
     link::messages::kAvConnectFailed.text},
    {kExitEndedEarly,
     "the session or the recording ended before the stop condition (or the recording lost data)",
     "The session with the DVR ended before the stop condition."},
    {kExitNoLogonReply, "no logon reply from the DVR within the limit",
     "The DVR sent no logon reply within the limit."},
    {kExitAvSilence, "the DVR sent no video within the limit (AV silence)",
     "The DVR sent no video within the limit."},
    {kExitCommandClosed, "the DVR closed the command connection",
     "The DVR closed the command connection."},
    {kExitExportInput, "an input file cannot be opened or read", ""},
    {kExitExportNoRecords, "the channel has no records in the range", ""},
    {kExitExportCodec, "the codec is not available", ""},
    {kExitExportOutput, "an output file cannot be written; nothing of it is left", ""},
    {kExitExportManifest, "the export is complete but its manifest cannot be written", ""},
    {kExitScanSource, "the source cannot be opened, or a sector of it cannot be read", ""},
    {kExitScanNoRecording, "the disk holds no recording", ""},
    {kExitScanOutput, "a recording, audio or manifest file cannot be written", ""},
    {kExitListEmpty, "the DVR has no such list (\"No Record Lists\", \"No Event Lists\")", ""},
    {kExitListTimedOut, "the list did not arrive whole within the limit",
     "The DVR did not send the whole list within the limit."},
    {kExitNotFound,
     "the list has no such entry, or no record covers the moment (\"Can not find this sector.\")",
     "Can not find this sector."},
    {kExitSearchFail, "the DVR answered that the time search failed (\"search fail.\")",
     link::messages::kSearchFail.text},
    {kExitEntryInactive, "the DVR says the list entry is inactive",
     link::messages::kListInactive.text},
    {kExitSearchTimedOut, "the DVR did not answer the time search within the limit",
     "The DVR did not answer the time search within the limit."},
    {kExitInterrupted, "stopped by SIGINT or SIGTERM before the list was whole",
     "Stopped before the list was whole."},
};

const ExitCodeText* Find(ExitCode code) {
  for (const ExitCodeText& text : kTexts) {
    if (text.code == code) return &text;
  }
  return nullptr;
}

}  // namespace

const char* ExitCodeMeaning(ExitCode code) {
  const ExitCodeText* text = Find(code);
  return text != nullptr ? text->meaning : "";
}

const char* ExitCodeMessage(ExitCode code) {
  const ExitCodeText* text = Find(code);
  return text != nullptr ? text->message : "";
}

std::string ExitCodesHelp(std::initializer_list<ExitCode> codes) {
  std::string help = "Exit codes:\n";
  for (const ExitCode code : codes) {
    help += "  " + std::to_string(static_cast<int>(code)) + "  " + ExitCodeMeaning(code) + "\n";
  }
  return help;
}

}  // namespace tessaly::cli
