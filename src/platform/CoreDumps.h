#pragma once
// Sign-on codes and keys kept out of core dumps. Their copies cannot all be found and wiped:
// the toolkit's line edits keep a text buffer per keystroke, an undo history, and free memory
// that still holds them; so a program that holds codes or keys makes the whole process one the
// system does not dump (on Linux: not dumpable, which also keeps debuggers of the same account
// from attaching). For debugging, TARVIK_ALLOW_CORE_DUMPS=1 in the environment leaves the
// process dumpable.
constexpr char kAllowCoreDumpsVariable[] = "TARVIK_ALLOW_CORE_DUMPS";

// Called first thing in main. False when the system refused; the process then goes on (its
// cores are off by default on most systems anyway).
bool keepSecretsOutOfCoreDumps();
