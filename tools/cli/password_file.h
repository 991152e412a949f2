// The headless client reads its password file with the window's own reader.
#pragma once

#include "config/password_file.h"

namespace tessaly::cli {

using config::PasswordFileMessage;
using config::PasswordFileStatus;
using config::ReadPasswordFile;
using config::Wipe;

}  // namespace tessaly::cli
