/*
 * Writes the pre-set values over whole columns of the table through fillColumn, which leaves cells
 * and modified flag alone when each record already holds the value.
 */
#include "Presets.h"

#include "ImportPresets.h"
#include "RecordColumns.h"
#include "RecordTable.h"

namespace presets {

void waittype(RecordTable& table, const QString& presetWaitListType) {
    if (presetWaitListType != QLatin1String("0") && !presetWaitListType.isEmpty())
        table.fillColumn(TypeColumn, presetWaitListType);
}

void waitmod(RecordTable& table, const QString& presetTypeModifier) {
    if (!presetTypeModifier.isEmpty())
        table.fillColumn(TypeModifierColumn, presetTypeModifier);
}

void inst(RecordTable& table, const QString& presetInstitution) {
    if (!presetInstitution.isEmpty())
        table.fillColumn(InstitutionColumn, presetInstitution);
}

void apply(RecordTable& table, const ImportPresets& presets) {
    // A fill that changes a cell sets the table's modified flag, so this has to come after load,
    // which clears it.
    if (!presets.UsePresetValues)
        return;
    waittype(table, presets.PresetWaitListType);
    waitmod(table, presets.PresetTypeModifier);
    inst(table, presets.PresetInstitution);
}

} // namespace presets
