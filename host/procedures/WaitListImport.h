#pragma once
// The checks of one import record as "RQ W/L IMPORT API" receives it: eleven "^" pieces with the
// patient in piece 1, the institution in 3, the wait-list type (1 to 4) in 4, the type modifier
// in piece 5 + type and the desired date in 11. Every refusal carries a reason a clerk can act on.
#include "HostStore.h"
#include "SeedData.h"

#include <string>

namespace tarvikhost {

struct ImportCheck {
    bool accepted = false;
    std::string reason;  // why it was refused
    WaitListEntry entry; // when accepted: the pieces and what they resolved to (no user, no time)
};

// Patients are matched by name ("LASTNAME,FIRST", letter case ignored) or by their id;
// institutions and modifiers by name, letter case ignored. The desired date may be empty (no
// preference) or a date written MM/DD/YYYY (also M/D/YYYY), YYYY-MM-DD or in the workstation's
// short date format with a four-digit year (what the tool's date editor writes).
ImportCheck checkImportRecord(const std::string& record, const SeedData& seed);

// The name of wait-list type 1 to 4 as the import tool shows it.
std::string waitListTypeName(int type);

} // namespace tarvikhost
