#include "Convert.h"
#include "Cursor.h"
#include "Dialogs.h"
#include "Events.h"
#include "MemoryRegistry.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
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

// Every thread reads and writes the one registry through this: the stores underneath (QSettings,
// the memory registry) are not made to be shared by threads.
class LockedRegistry : public Registry {
public:
    explicit LockedRegistry(Registry& (*store)()) : store_(store) {}
    bool keyExists(RootKey root, const std::string& keyPath) const override {
        const std::lock_guard lock(mutex_);
        return store_().keyExists(root, keyPath);
    }
    std::optional<std::string> readString(RootKey root, const std::string& keyPath,
                                          const std::string& name) const override {
        const std::lock_guard lock(mutex_);
        return store_().readString(root, keyPath, name);
    }
    bool writeString(RootKey root, const std::string& keyPath, const std::string& name,
                     const std::string& value) override {
        const std::lock_guard lock(mutex_);
        return store_().writeString(root, keyPath, name, value);
    }
    bool deleteValue(RootKey root, const std::string& keyPath, const std::string& name) override {
        const std::lock_guard lock(mutex_);
        return store_().deleteValue(root, keyPath, name);
    }
    std::vector<std::string> valueNames(RootKey root, const std::string& keyPath) const override {
        const std::lock_guard lock(mutex_);
        return store_().valueNames(root, keyPath);
    }

private:
    Registry& (*store_)();
    mutable std::recursive_mutex mutex_;
};

// Installed once by the program (or a test) for every thread; a thread of its own (a session's
// worker) may put its own in their place.
std::atomic<Registry*> installedRegistry{nullptr};
std::atomic<Cursor*> installedCursor{nullptr};
std::atomic<Dialogs*> installedDialogs{nullptr};
thread_local Cursor* threadCursor = nullptr;
thread_local Dialogs* threadDialogs = nullptr;

Registry& installedOrFallback() {
    static MemoryRegistry fallback;
    Registry* installed = installedRegistry.load();
    return installed ? *installed : fallback;
}

} // namespace

Registry& Registry::current() {
    static LockedRegistry locked(installedOrFallback);
    return locked;
}
void Registry::install(Registry* registry) { installedRegistry = registry; }

Cursor& Cursor::current() {
    // Each thread's calls show their own hourglass: one thread's scope never ends another's.
    thread_local TrackingCursor fallback;
    if (threadCursor)
        return *threadCursor;
    Cursor* installed = installedCursor.load();
    return installed ? *installed : fallback;
}
void Cursor::install(Cursor* cursor) { installedCursor = cursor; }
void Cursor::installForThread(Cursor* cursor) { threadCursor = cursor; }

// With nested scopes the inner one finds the hourglass already shown and changes nothing, so the
// outermost scope restores the cursor.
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
    if (threadDialogs)
        return *threadDialogs;
    Dialogs* installed = installedDialogs.load();
    return installed ? *installed : fallback;
}
void Dialogs::install(Dialogs* dialogs) { installedDialogs = dialogs; }
void Dialogs::installForThread(Dialogs* dialogs) { threadDialogs = dialogs; }

void processMessages() {
    // Event handlers run inside this call, so the caller's state may have changed when it returns.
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
