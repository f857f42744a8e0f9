#pragma once
// The host's verdicts on the demo's sample file (host/data/sample-import.csv) after one run,
// "PATIENT => IMPORT STATUS", in the order of the run's end sort.
#include <string>
#include <vector>

namespace tarviktest {

inline const std::vector<std::string> kSampleVerdicts = {
    "EVERLY,SANNE => Failed - Desired date 13/45/2027 is not a date; use MM/DD/YYYY or YYYY-MM-DD",
    "EVERLY,SANNE => Failed - Institution TARVIK EAST not found",
    "ALDEN,MARA => Failed - Patient ALDEN,MARA is already waiting for wait list type 1 (Kessin Team "
    "Assignment), RED TEAM",
    "SMITH,JOHN => Failed - Patient SMITH,JOHN not found",
    "CORVEN,ILSA => Failed - Type modifier PURPLE TEAM is not a known team (wait list type 1)",
    "FALLOW,ROBIN => Failed - Wait list type must be 1, 2, 3 or 4",
    "ALDEN,MARA => success",
    "BRISK,TOMAS => success",
    "100003 => success",
    "DUNMORE,PELL => success",
};

} // namespace tarviktest
