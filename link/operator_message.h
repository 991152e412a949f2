// A text the operator sees in a message box, as the libraries below the shell name it.
#pragma once

namespace tessaly::link {

// Its string id in the language table (0 where the text has no id) and the exact English text,
// used when the language module lacks the id.  The ids are the numbers of the shell's string
// table, which these libraries cannot include.
struct OperatorMessage {
  int stringId = 0;
  const char* text = "";
};

}  // namespace tessaly::link
