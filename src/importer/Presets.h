#pragma once
#include <QString>

class RecordTable;
struct ImportPresets;

// Pre-set values chosen before a file is opened, written into every record whatever its import
// status. Each leaves the records alone when there is nothing to write.
namespace presets {

// TYPE, unless the pre-set wait-list type is "0" (no type chosen) or empty.
void waittype(RecordTable& table, const QString& presetWaitListType);
// TYPE MODIFIER, unless the pre-set modifier is empty.
void waitmod(RecordTable& table, const QString& presetTypeModifier);
// INSTITUTION, unless the pre-set institution is empty.
void inst(RecordTable& table, const QString& presetInstitution);

// What an Open does after reading a file: when the presets are to be used, waittype, waitmod and
// inst, in that order.
void apply(RecordTable& table, const ImportPresets& presets);

} // namespace presets
