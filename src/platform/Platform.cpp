#include "Convert.h"
#include "Cursor.h"
#include "Dialogs.h"
#include "Events.h"
#include "MemoryRegistry.h"

#include <QCoreApplication>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

class TrackingCursor : public Cursor {
public:
    bool isDefault() const override { return isDefault_; }
    void showHourglass() override { isDefault_ = false; }
    void restoreDefault() override { isDefault_ = true; }

private:
    bool isDefault_ = true;
};

// Headless programs have nobody to click a box: the text goes to standard error and the
// first button counts as pressed.
class ConsoleDialogs : public Dialogs {
public:
    Answer showMessage(const std::string& text, const std::string& caption, Buttons buttons, Icon) override {
        std::fprintf(stderr, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ", text.c_str());
        return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    }
};

Registry* installedRegistry = nullptr;
Cursor* installedCursor = nullptr;
Dialogs* installedDialogs = nullptr;

} // namespace

Registry& Registry::current() {
    static MemoryRegistry fallback;
    return installedRegistry ? *installedRegistry : fallback;
}
void Registry::install(Registry* registry) { installedRegistry = registry; }

Cursor& Cursor::current() {
    static TrackingCursor fallback;
    return installedCursor ? *installedCursor : fallback;
}
void Cursor::install(Cursor* cursor) { installedCursor = cursor; }

HourglassScope::HourglassScope() : changed_(Cursor::current().isDefault()) {
    if (changed_)
        Cursor::current().showHourglass();
}
HourglassScope::~HourglassScope() {
    if (changed_)
        Cursor::current().restoreDefault();
}

Dialogs& Dialogs::current() {
    static ConsoleDialogs fallback;
    return installedDialogs ? *installedDialogs : fallback;
}
void Dialogs::install(Dialogs* dialogs) { installedDialogs = dialogs; }

void processMessages() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

int strToInt(const std::string& text) {
    const auto fail = [&]() { return EConvertError("'" + text + "' is not a valid integer value"); };
    if (text.empty() || text.front() == ' ' || text.back() == ' ')
        throw fail();
    std::string digits = text;
    int base = 10;
    const bool negative = !digits.empty() && digits[0] == '-';
    std::size_t start = (negative || digits[0] == '+') ? 1 : 0;
    if (start < digits.size() && digits[start] == '$') {
        base = 16;
        digits.erase(start, 1);
    }
    // Every byte after the sign must be a digit: strtol would skip white space, and stop at a NUL
    // byte as if the text ended there.
    if (start >= digits.size() ||
        !std::all_of(digits.begin() + start, digits.end(),
                     [base](unsigned char c) { return base == 16 ? std::isxdigit(c) : std::isdigit(c); }))
        throw fail();
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(digits.c_str(), &end, base);
    if (end != digits.c_str() + digits.size() || errno == ERANGE || value < INT_MIN || value > INT_MAX)
        throw fail();
    return static_cast<int>(value);
}
