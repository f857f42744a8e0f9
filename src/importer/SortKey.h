#pragma once
#include <QByteArrayView>

// How a cell's text sorts. Ascending: empty texts first, then numbers by value, then dates by value,
// then every other text by character code (bytes in the file's encoding, shorter prefix first).
//   number: an optional "+" or "-", digits with an optional "." and fraction ("12", "-3.5", ".5"),
//           nothing else, no blanks
//   date:   a real calendar date as month/day/year with a four-digit year ("1/5/2027",
//           "01/15/2027"), or as year-month-day ("2027-01-15")
enum class SortRank { Empty, Number, Date, Text };

struct SortKey {
    SortRank rank = SortRank::Empty;
    double value = 0; // the number, or the date as a day count
};

SortKey sortKeyOf(QByteArrayView text);
