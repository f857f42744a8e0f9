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

// The keys of one locale. Date forms made of day, month and four-digit year fields are matched
// on the bytes, as the sort of a large file needs; a short date with month names is read through
// the locale.
class SortKeyReader {
public:
    explicit SortKeyReader(const QLocale& locale);
    SortKey keyOf(QByteArrayView text) const;

private:
    // One field or separator of a numeric date form: a run of digits (within min to max of
    // them) for the day, the month or the year, or one literal character.
    struct DateItem {
        enum Kind { Day, Month, Year, Literal } kind;
        int minDigits;
        int maxDigits;
        char literal;
    };
    using DateForm = std::vector<DateItem>;
    static std::optional<DateForm> numericForm(const QString& format);
    static std::optional<double> readDate(QByteArrayView text, const DateForm& form);
    std::optional<double> readWorkstationDate(QByteArrayView text) const;

    QLocale locale_;
    std::optional<DateForm> workstationForm_; // none when the short date has names
    DateForm monthFirst_;
    DateForm yearFirst_;
};

// The key in the workstation's locale.
SortKey sortKeyOf(QByteArrayView text);
