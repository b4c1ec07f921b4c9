#pragma once

class QTcpServer;

namespace co2 {

// How long a server rests after accept() failed for want of a resource
// (descriptors, memory) before it tries again: long enough that a process at
// its descriptor limit does not spin, short enough that clients are taken
// again soon after the crowd has gone.
inline constexpr int AcceptPauseMs = 500;

// Qt pauses a server whose accept() failed and nothing resumes it, so one
// moment without a free descriptor would end accepting for good. This
// resumes `server` after AcceptPauseMs, every time.
void ResumeAcceptingAfterErrors(QTcpServer& server);

}  // namespace co2
