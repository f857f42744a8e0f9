/*
 * Runs the division query and choice as remote calls and records their outcome in the broker's
 * LogIn.
 */
#include "Divisions.h"

#include "Convert.h"
#include "Trpcb.h"
#include "WireConstants.h"

namespace {
int divisionCount = 0;
} // namespace

int GetDivisions(TRPCBroker& broker) {
    // If strToInt throws, the count of the previous query stays.
    divisionCount = strToInt(LineOf(CallRemote(broker, kDivisionGetProcedure), 0));
    return divisionCount;
}

int DivisionCount() {
    return divisionCount;
}

bool QueryDivisions(TRPCBroker& broker) {
    if (GetDivisions(broker) <= 0)
        return false;
    TTorvoLogin& login = broker.LogIn();
    login.DivisionList = broker.Results();
    login.MultiDivision = true;
    return true;
}

bool SetDivision(const std::string& number, TRPCBroker& broker) {
    if (LineOf(CallRemote(broker, kDivisionSetProcedure, number), 0) == "1")
        return true;
    broker.LogIn().ErrorText = "Invalid Division";
    return false;
}
