/*
 * Decides whether one import record can become a wait-list entry and resolves its names to ids in
 * the seed data. checkImportRecord splits the record, then tests piece count, patient,
 * institution, type, modifier and date in that order, and the first failure ends the check with
 * its reason. The order matters: the type picks which piece holds the modifier and which list it
 * is looked up in.
 */
#include "WaitListImport.h"

#include "ShortDate.h"

#include <QString>

namespace tarvikhost {

namespace {

constexpr int kPieceCount = 11;

// Keeps empty pieces, so n separators give n + 1 pieces: "A^^B" becomes "A", "", "B", and an empty
// record is one empty piece.
std::vector<std::string> splitPieces(const std::string& record) {
    std::vector<std::string> pieces(1);
    for (char c : record) {
        if (c == '^')
            pieces.emplace_back();
        else
            pieces.back() += c;
    }
    return pieces;
}

// Returns the first match as a pointer into entries, or null; it is good only while that vector
// stays unchanged.
const SeedEntry* findByName(const std::vector<SeedEntry>& entries, const std::string& name) {
    const std::string wanted = upperCased(name);
    for (const SeedEntry& entry : entries)
        if (upperCased(entry.name) == wanted)
            return &entry;
    return nullptr;
}

bool knownInstitution(const SeedData& seed, const std::string& name) {
    const std::string wanted = upperCased(name);
    for (const SeedInstitution& institution : seed.institutions)
        if (upperCased(institution.name) == wanted)
            return true;
    return false;
}

bool readableDate(const std::string& text) {
    return readCellDate(QString::fromLatin1(text.data(), int(text.size()))).isValid();
}

ImportCheck refused(std::string reason) {
    ImportCheck check;
    check.reason = std::move(reason);
    return check;
}

// "team", "position", ... for the reasons.
std::string modifierKind(int type) {
    static const char* const kinds[] = {"team", "position", "service/speciality", "clinic"};
    return kinds[type - 1];
}

} // namespace

std::string waitListTypeName(int type) {
    static const char* const names[] = {"Kessin Team Assignment", "Kessin Position Assignment",
                                        "Service/Speciality", "Specific Clinic"};
    return (type >= 1 && type <= 4) ? names[type - 1] : std::string();
}

ImportCheck checkImportRecord(const std::string& record, const SeedData& seed) {
    const std::vector<std::string> pieces = splitPieces(record);
    // An extra "^" shifts the pieces after it, so no position could be relied on. Past both count
    // checks, indexes 0 to 10 exist and are read without further tests.
    if (pieces.size() > kPieceCount)
        return refused("Record has " + std::to_string(pieces.size()) + " \"^\" pieces, " +
                       std::to_string(kPieceCount) + " expected; a cell holds a \"^\"");
    if (pieces.size() < kPieceCount) {
        // The import tool leaves out the modifier and date places when the type is not 1 to 4.
        const bool typeReadable =
            pieces.size() > 3 && pieces[3].size() == 1 && pieces[3][0] >= '1' && pieces[3][0] <= '4';
        if (!typeReadable)
            return refused("Wait list type must be 1, 2, 3 or 4");
        return refused("Record has " + std::to_string(pieces.size()) + " \"^\" pieces, " +
                       std::to_string(kPieceCount) + " expected");
    }

    const std::string& patientText = pieces[0];
    if (patientText.empty())
        return refused("Patient is missing");
    const SeedEntry* patient = seed.patientByIdOrName(patientText);
    if (!patient)
        return refused("Patient " + patientText + " not found");

    const std::string& institution = pieces[2];
    if (institution.empty())
        return refused("Institution is missing");
    if (!knownInstitution(seed, institution))
        return refused("Institution " + institution + " not found");

    const std::string& typeText = pieces[3];
    if (typeText.empty())
        return refused("Wait list type is missing");
    if (typeText.size() != 1 || typeText[0] < '1' || typeText[0] > '4')
        return refused("Wait list type " + typeText + " is not 1, 2, 3 or 4");
    // One digit from '1' to '4' is certain here, so the subtraction gives 1 to 4, and the index 4
    // + type below stays within 5 to 8.
    const int type = typeText[0] - '0';

    // Only the chosen type's place may be filled. With type 2 the modifier is pieces[6], and text
    // in pieces[5], [7] or [8] is refused instead of being dropped silently.
    for (int other = 1; other <= 4; ++other)
        if (other != type && !pieces[4 + other].empty())
            return refused("Type modifier " + pieces[4 + other] + " stands in the place of wait list type " +
                           std::to_string(other) + ", but the type is " + typeText);
    const std::string& modifierText = pieces[4 + type];
    if (modifierText.empty())
        return refused("Type modifier is missing for wait list type " + typeText + " (" +
                       waitListTypeName(type) + ")");
    // The list is dereferenced without a null test, which relies on the type check above.
    const SeedEntry* modifier = findByName(*seed.modifiersOfType(type), modifierText);
    if (!modifier)
        return refused("Type modifier " + modifierText + " is not a known " + modifierKind(type) +
                       " (wait list type " + typeText + ")");

    const std::string& date = pieces[10];
    if (!date.empty() && !readableDate(date))
        return refused("Desired date " + date + " is not a date; use MM/DD/YYYY or YYYY-MM-DD");

    ImportCheck check;
    check.accepted = true;
    // The pieces are kept as they arrived, including indexes 1, 4 and 9, which no check here looks
    // at.
    check.entry.pieces = pieces;
    check.entry.patientId = patient->id;
    check.entry.waitListType = type;
    check.entry.modifierId = modifier->id;
    return check;
}

} // namespace tarvikhost
