#pragma once

namespace co2 {

// Waits while events (frames, timer ticks, user input) keep being handled.
// Returns early when the application is quitting.
void WaitWithMessages(int milliseconds);

// Handles the events that are pending now, once.
void ProcessPendingMessages();

}  // namespace co2
