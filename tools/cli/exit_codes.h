// The exit codes of tessaly-cli, what each means and the message a run gives with it.
#pragma once

#include <initializer_list>
#include <string>

namespace tessaly::cli {

enum ExitCode : int {
  kExitDone = 0,
  kExitUsage = 1,             // wrong usage, or a file the command needs cannot be used
  kExitConnectFailed = 2,     // "ConnectSocket failed!"
  kExitLogonRefused = 3,      // "Logon failed!"
  kExitBackup = 4,            // "Network is closed while backup in DVR."
  kExitAvFailed = 5,          // the AV connection failed or could not be prepared
  kExitEndedEarly = 6,        // the session (or the recording) ended before the stop condition
  kExitNoLogonReply = 7,      // no logon reply from the DVR within the limit
  kExitAvSilence = 8,         // the DVR sent no video within the limit
  kExitCommandClosed = 9,     // the DVR closed the command connection
  kExitExportInput = 10,      // export: an input file cannot be opened or read
  kExitExportNoRecords = 11,  // export: the channel has no records in the range
  kExitExportCodec = 12,      // export: the codec is not available
  kExitExportOutput = 13,     // export: an output file cannot be written (none is left)
  kExitExportManifest = 14,   // export: done, but the manifest cannot be written
  kExitScanSource = 15,       // scan: the source cannot be opened, or a sector cannot be read
  kExitScanNoRecording = 16,  // scan: the disk holds no recording
  kExitScanOutput = 17,       // scan: a recording, audio or manifest file cannot be written
  kExitListEmpty = 18,        // lists: "No Record Lists" / "No Event Lists"
  kExitListTimedOut = 19,     // lists, play: the list did not arrive whole within the limit
  kExitNotFound = 20,         // play: "Can not find this sector." (no such entry, or no record)
  kExitSearchFail = 21,       // play: "search fail."
  kExitEntryInactive = 22,    // play: "The list is inactive, please check the list again."
  kExitSearchTimedOut = 23,   // play: the DVR did not answer the time search within the limit
  kExitInterrupted = 24,      // lists: SIGINT or SIGTERM came before the list was whole
};

// What the code means, for help texts ("the DVR is backing up").
const char* ExitCodeMeaning(ExitCode code);
// The line a run prints to standard error when it ends with the code: the DVR session's own text
// for 2 to 5 ("Logon failed!"); "" for 0 and 1, whose messages say what was wrong.
const char* ExitCodeMessage(ExitCode code);
// "exit codes:" and one indented line per code, for the end of a help text.
std::string ExitCodesHelp(std::initializer_list<ExitCode> codes);

}  // namespace tessaly::cli
