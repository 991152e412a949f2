// One outgoing TCP connection, made without blocking: the wait for the connect is cut into
// slices so that it ends at a limit or as soon as the caller cancels.  The command connection
// and the connection probe connect through it.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <functional>

#include "link/unique_fd.h"

namespace tessaly::link {

struct ConnectOutcome {
  UniqueFd socket;  // connected, non-blocking, close-on-exec; empty on failure
  int error = 0;    // errno of the failure (ETIMEDOUT at the limit, ECANCELED when cancelled)
};

// Connects a new stream socket to `address`.  `limit` of zero or less leaves only the system's
// own connect time-out; cancelled() is asked every slice (100 ms) and ends the attempt.
ConnectOutcome ConnectTcp(const sockaddr_in& address, std::chrono::milliseconds limit,
                          const std::function<bool()>& cancelled = {});

}  // namespace tessaly::link
