#pragma once
// The client agent program "Hobrel.Exe", started at every new connection. Nothing is expected
// of it.
//
// It is started only from a known directory: BrokerDr from the broker's registry key, or, when
// that is empty, the application's own directory. A program in whatever directory the user
// happens to be in is never run. When the file is not there, nothing is started and nothing is
// reported; a failure to start it is ignored. The agent is not waited for.
void StartClientAgent();
