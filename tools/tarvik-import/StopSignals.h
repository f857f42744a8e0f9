#pragma once
// SIGINT, SIGTERM and SIGHUP (a closed terminal) during an import run: the first one only asks the
// run to stop after the call under way, so that the verdicts received are saved; a second one ends
// the program at once. SIGPIPE and SIGXFSZ are ignored: a closed standard error or a file past its
// size limit shows as a failed write, never as the end of the program.

// Installs the handlers.
void catchStopSignals();
// The signal that asked for a stop, 0 when none has.
int stopSignal();
