/*
 * Exercises TMult, a list of strings by subscript that keeps insertion order and ignores case when
 * it matches, and TParams, a growing list of records that hold a TMult. Entries are made by
 * writing through operator[], and the checks then read them back with value, Position, First and
 * Order. Two helpers turn a forward walk and a failed read into plain values to compare. The
 * containers are local to each test, so nothing carries over from one to the next.
 */
#include "TParams.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Gives the undefined-subscript message an owner name to start with. TParams takes the owner by
// pointer, so the owner is declared before the list and outlives it.
class NamedOwner : public ParamsOwner {
public:
    explicit NamedOwner(std::string name) : name_(std::move(name)) {}
    std::string ownerComponentName() const override { return name_; }

private:
    std::string name_;
};

// Storing the entry in a std::string makes this a read, which throws for an undefined subscript. A
// read that succeeds is recorded as a failure and returns empty text.
std::string undefinedMessageOf(TMult& mult, const std::string& subscript) {
    try {
        const std::string value = mult[subscript];
        ADD_FAILURE() << "read of " << subscript << " gave " << value;
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return {};
}

// Steps forward with Order until it returns an empty string, which is its end mark. An empty list
// gives an empty result because First is already empty.
std::vector<std::string> walk(const TMult& mult) {
    std::vector<std::string> subscripts;
    for (std::string s = mult.First(); !s.empty(); s = mult.Order(s, 1))
        subscripts.push_back(s);
    return subscripts;
}

TEST(TMultTest, SubscriptsMatchWithoutCaseAndKeepTheirFirstSpelling) {
    TMult mult;
    mult["a"] = "first";
    // A second write under another spelling replaces the value but not the subscript, so First
    // still gives "a".
    mult["A"] = "second";
    EXPECT_EQ(1, mult.Count());
    EXPECT_EQ("a", mult.First());
    EXPECT_EQ("second", mult.value("A"));
    EXPECT_EQ(0, mult.Position("A"));
    // In Latin-1 these bytes are the upper and lower case of one accented letter, so case matching
    // reaches beyond ASCII.
    mult["\xC9t\xE9"] = "latin";
    EXPECT_EQ("latin", mult.value("\xE9T\xC9"));
}

TEST(TMultTest, EntryCopiesAnotherEntrysValue) {
    TMult mult;
    mult["b"] = "x";
    mult["a"] = mult["B"];
    EXPECT_EQ("x", mult.value("a"));
    // The failed read must leave no half-made target entry behind, hence the position of -1 for
    // "c" afterwards.
    EXPECT_THROW(mult["c"] = mult["missing"], std::runtime_error);
    EXPECT_EQ(-1, mult.Position("c"));
}

TEST(TMultTest, KeepsInsertionOrderNotSorted) {
    TMult mult;
    for (const char* s : {"zeta", "alpha", "10", "9"})
        mult[s] = s;
    EXPECT_EQ((std::vector<std::string>{"zeta", "alpha", "10", "9"}), walk(mult));
    EXPECT_EQ("zeta", mult.First());
    EXPECT_EQ("9", mult.Last());
    EXPECT_EQ(3, mult.Position("9"));
    EXPECT_EQ(-1, mult.Position("missing"));
}

// The sign of the direction counts, not its size: -5 from "2" gives "1". Zero gives nothing from a
// real subscript. From an empty subscript, 1 gives the first entry while 0 and -1 give the last.
TEST(TMultTest, OrderAtTheEndsAndWithoutDirection) {
    TMult mult;
    mult["1"] = "x";
    mult["2"] = "y";
    mult["3"] = "z";
    EXPECT_EQ("", mult.Order("3", 1));
    EXPECT_EQ("", mult.Order("1", -1));
    EXPECT_EQ("", mult.Order("2", 0));
    EXPECT_EQ("3", mult.Order("2", 1));
    EXPECT_EQ("1", mult.Order("2", -5));
    EXPECT_EQ("1", mult.Order("", 1));
    EXPECT_EQ("3", mult.Order("", 0));
    EXPECT_EQ("3", mult.Order("", -1));
    EXPECT_EQ("", mult.Order("missing", 1));
}

TEST(TMultTest, EmptyListHasNoEnds) {
    TMult mult;
    EXPECT_EQ("", mult.First());
    EXPECT_EQ("", mult.Last());
    EXPECT_EQ("", mult.Order("", 1));
    EXPECT_EQ(0, mult.Count());
}

TEST(TMultTest, UndefinedSubscriptMessageWithoutOwner) {
    TMult mult;
    EXPECT_EQ("TMult_instance[x]\r\nis undefined", undefinedMessageOf(mult, "x"));
    mult.Name = "Codes";
    EXPECT_EQ("Codes[x]\r\nis undefined", undefinedMessageOf(mult, "x"));
    // The two failed reads have not created an entry for "x".
    EXPECT_EQ(0, mult.Count());
}

// The text is put together from the owner's name, the record's index in its list and the
// subscript. Without an owner it shrinks to "Mult[A]", with no index.
TEST(TMultTest, UndefinedSubscriptMessageNamesTheBrokerAndParameter) {
    const NamedOwner broker("RPCBroker1");
    TParams params(&broker);
    params[2].ParamType = ptList;
    params[2].Mult["B"] = "1";
    EXPECT_EQ("RPCBroker1.Param[2].Mult[A]\r\nis undefined", undefinedMessageOf(params[2].Mult, "A"));

    TParams unowned;
    EXPECT_EQ("Mult[A]\r\nis undefined", undefinedMessageOf(unowned[0].Mult, "A"));
}

TEST(TMultTest, AssignFromLinesNumbersThemFromZero) {
    TMult mult;
    mult["old"] = "gone";
    mult.Assign(std::vector<std::string>{"x", "y", "z"});
    EXPECT_EQ((std::vector<std::string>{"0", "1", "2"}), walk(mult));
    EXPECT_EQ("z", mult.value("2"));
    EXPECT_EQ(-1, mult.Position("old"));
}

TEST(TMultTest, AssignFromMultCopiesEntriesInOrder) {
    TMult source;
    source["b"] = "2";
    source["A"] = "1";
    TMult copy;
    copy["stale"] = "x";
    copy.Assign(source);
    EXPECT_EQ((std::vector<std::string>{"b", "A"}), walk(copy));
    EXPECT_EQ("1", copy.value("a"));
    // Assigning a list to itself must not empty it before the copy; both entries survive.
    copy.Assign(copy);
    EXPECT_EQ(2, copy.Count());
}

// 100,000 entries exceed the 65,535 that Count can report, so Count throws, while Position and
// Order go on working past that limit.
TEST(TMultTest, CountAbove16BitsFailsButLookupsStayFast) {
    TMult mult;
    constexpr int entries = 100000;
    for (int i = 0; i < entries; ++i)
        mult[std::to_string(i)] = "v";
    EXPECT_THROW(mult.Count(), std::range_error);
    EXPECT_EQ(entries - 1, mult.Position(std::to_string(entries - 1)));
    EXPECT_EQ(std::to_string(entries - 2), mult.Order(std::to_string(entries - 1), -1));
}

// Indexing slot 3 grows the list to four, but slots 0 to 2 stay null until they are indexed
// themselves. slot() looks without creating and also gives null past the end.
TEST(TParamsTest, ReadingASlotCreatesItAndTheSlotsBefore) {
    TParams params;
    TParamRecord& third = params[3];
    EXPECT_EQ(4, params.Count());
    EXPECT_EQ(ptUndefined, third.ParamType);
    EXPECT_EQ("", third.Value);
    EXPECT_EQ(0, third.Mult.Count());
    EXPECT_EQ("Mult", third.Mult.Name);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(nullptr, params.slot(i)) << i;
    EXPECT_EQ(&third, params.slot(3));
    EXPECT_EQ(nullptr, params.slot(4));
    EXPECT_EQ(3, params.indexOf(&third));
    EXPECT_EQ(&third, &params[3]);
}

TEST(TParamsTest, NegativeIndexFails) {
    TParams params;
    EXPECT_THROW(params[-1], std::out_of_range);
    EXPECT_EQ(0, params.Count());
}

// Index 65534 makes 65,535 slots, the most 16 bits can hold. One more slot can still be added and
// written; it is Count that throws.
TEST(TParamsTest, CountAbove16BitsFails) {
    TParams params;
    params[65534].Value = "x";
    EXPECT_EQ(65535, params.Count());
    params[65535].Value = "y";
    EXPECT_THROW(params.Count(), std::range_error);
}

TEST(TParamsTest, ClearEmptiesTheList) {
    TParams params;
    params[1].Value = "x";
    params.Clear();
    EXPECT_EQ(0, params.Count());
    EXPECT_EQ(nullptr, params.slot(1));
}

TEST(TParamsTest, AssignCopiesEverySlotAndFillsTheSourcesGaps) {
    TParams source;
    source[0].ParamType = ptLiteral;
    source[0].Value = "ABC";
    source[2].ParamType = ptList;
    source[2].Mult["1"] = "A";
    TParams copy;
    // This longer old content must go: the copy ends with the source's three slots, not six.
    copy[5].Value = "stale";
    copy.Assign(source);

    ASSERT_EQ(3, copy.Count());
    EXPECT_EQ("ABC", copy[0].Value);
    EXPECT_EQ(ptLiteral, copy[0].ParamType);
    EXPECT_EQ(ptUndefined, copy[1].ParamType);
    EXPECT_EQ(ptList, copy[2].ParamType);
    EXPECT_EQ("A", copy[2].Mult.value("1"));
    // Assign has a side effect on its source: the gap at slot 1 is now a real, undefined record.
    EXPECT_NE(nullptr, source.slot(1));

    // The copy owns its nested list, so a later change in the source does not reach it.
    source[2].Mult["1"] = "changed";
    EXPECT_EQ("A", copy[2].Mult.value("1"));
}

} // namespace
