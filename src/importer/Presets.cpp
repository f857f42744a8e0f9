#include "Presets.h"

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

} // namespace presets
