#pragma once
#include <QByteArrayView>
#include <QLocale>

#include <optional>
#include <vector>

// How a cell's text sorts. Ascending: empty texts first, then numbers by value, then dates by value,
// then every other text by character code (bytes in the file's encoding, shorter prefix first).
//   number: an optional "+" or "-", digits with an optional "." and fraction ("12", "-3.5", ".5"),
//           nothing else, no blanks
//   date:   a real calendar date in one of the forms readCellDate reads, in its order: the
//           workstation's short date with a four-digit year (what the date editor writes),
//           month/day/year ("1/5/2027", "01/15/2027") or year-month-day ("2027-01-15")
enum class SortRank { Empty, Number, Date, Text };

struct SortKey {
    SortRank rank = SortRank::Empty;
    double value = 0; // the number, or the date as a day count
};

// The keys of one locale. Date forms made of day, month and four-digit year fields, and short
// month names, are matched on the bytes, as the sort of a large file needs; the locale reads only
// a short date with other names, or a month name it alone can tell (one not in ASCII).
class SortKeyReader {
public:
    explicit SortKeyReader(const QLocale& locale);
    SortKey keyOf(QByteArrayView text) const;

private:
    // One field or separator of a numeric date form: a run of digits (within min to max of
    // them) for the day, the month or the year, or one literal character.
    // A short month name matches the locale's in any case, as the locale reads it.
    struct DateItem {
        enum Kind { Day, Month, Year, MonthName, Literal } kind;
        int minDigits;
        int maxDigits;
        char literal;
    };
    using DateForm = std::vector<DateItem>;
    // What matching a form says: a date, surely none, or that only the locale can tell.
    struct DateMatch {
        enum Outcome { Date, None, Unsure } outcome;
        double day = 0;
    };
    static std::optional<DateForm> byteForm(const QString& format);
    DateMatch readDate(QByteArrayView text, const DateForm& form) const;
    int readMonthName(const char*& p, const char* end) const; // 1 to 12, or 0
    std::optional<double> readWorkstationDate(QByteArrayView text) const;

    QLocale locale_;
    std::optional<DateForm> workstationForm_; // none when the short date has other names
    std::vector<QByteArray> monthNames_;      // lower case; empty when one is not ASCII
    DateForm monthFirst_;
    DateForm yearFirst_;
};

// The key in the workstation's locale.
SortKey sortKeyOf(QByteArrayView text);
