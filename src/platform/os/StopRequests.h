#pragma once
// Requests from the user or the system that a program stop: SIGINT, SIGTERM and SIGHUP (a closed
// terminal) on POSIX; Ctrl+C, Ctrl+Break, a closed console window, a logoff or a shutdown on
// Windows. The system's own part is one file, chosen by CMake.

namespace os {

// The numbers a handler is given: SIGINT for an interrupt from the keyboard, SIGTERM for the
// system's or another program's request, SIGHUP for a closed terminal (or console window).
constexpr int kStopInterrupt = 2;
constexpr int kStopTerminate = 15;
constexpr int kStopHangUp = 1;

// Calls handler with the request's number; handler must be safe in a signal handler (set an
// atomic flag, fire a StopSignal). With secondEnds, only the first request is handled: the next
// ends the program as if no handler were there. Waits cut short by the request go on.
void catchStopRequests(void (*handler)(int), bool secondEnds);

// A closed pipe or a file past the size limit shows as a failed write, never as the end of the
// program (SIGPIPE and SIGXFSZ ignored; Windows has neither).
void ignoreWriteSignals();

} // namespace os
