#pragma once
// What tarvik-import shows without a connection.
#include <cstdio>

class RecordTable;

// Every record's cells, all columns, as one JSON array of strings a line.
void showCells(const RecordTable& table, std::FILE* out);

// The import records the run would send, one a line: every record not imported yet, from the top. A record that cannot be sent is named on err instead. Returns whether every record
// would be sent.
bool showRecordsToSend(const RecordTable& table, std::FILE* out, std::FILE* err);
