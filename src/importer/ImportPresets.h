#pragma once
// The values the import options dialog hands to an Open: when UsePresetValues is set, they are
// written into every record of the file just read (wait-list type, then modifier, then
// institution). Texts are as the user saw them in the dialog's lists.
#include <QString>

struct ImportPresets {
    bool UsePresetValues = false;
    QString PresetInstitution;  // empty: the INSTITUTION column is kept
    QString PresetWaitListType; // "1" to "4"; "0": the TYPE column is kept; empty when not used
    QString PresetTypeModifier; // empty: the TYPE MODIFIER column is kept

    bool operator==(const ImportPresets& other) const {
        return UsePresetValues == other.UsePresetValues && PresetInstitution == other.PresetInstitution &&
               PresetWaitListType == other.PresetWaitListType &&
               PresetTypeModifier == other.PresetTypeModifier;
    }
};
