#pragma once
// The host's lists of allowed values for the INSTITUTION and TYPE MODIFIER cells, fetched anew on
// each request (no parameters). Broker failures propagate as EBrokerError.
#include <QString>

#include <optional>
#include <string>
#include <vector>

class TRPCBroker;

// Piece 1 of reply lines 1 to the last of "RQ W/L RETRIVE INSTITUTION(#4)".
std::vector<QString> institutionList(TRPCBroker& broker);
// The lines of that lookup's reply as the host sent them, line 0 included, for a caller that
// keeps them; institutionNames gives institutionList's names of them.
std::vector<std::string> institutionReply(TRPCBroker& broker);
std::vector<QString> institutionNames(const std::vector<std::string>& reply);
// Piece 2 of reply lines 2 to the last of the lookup of wait-list type 1 to 4 (teams, positions,
// services, clinics); empty for any other number, without a call.
std::vector<QString> typeModifierList(TRPCBroker& broker, int waitListType);
// The procedure behind typeModifierList; empty for a type outside 1 to 4.
std::string typeModifierProcedure(int waitListType);

// A TYPE cell read as a whole number as the grid's editors read it: leading blanks are skipped
// (" 2" is 2); empty or not a number gives nothing.
std::optional<int> waitListTypeNumber(const QString& typeCell);
