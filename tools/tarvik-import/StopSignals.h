#pragma once
// SIGINT and SIGTERM during an import run: the first one only asks the run to stop after the
// call under way, so that the verdicts received are saved; a second one ends the program at once.

// Installs the handlers.
void catchStopSignals();
// The signal that asked for a stop, 0 when none has.
int stopSignal();
