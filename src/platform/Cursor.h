#pragma once
// The screen cursor as the broker sees it: default or hourglass. The GUI installs an
// implementation on QGuiApplication's override cursor; without one the state is only tracked,
// which is what headless programs and tests need; each thread tracks its own.
class Cursor {
public:
    virtual ~Cursor() = default;
    virtual bool isDefault() const = 0;
    virtual void showHourglass() = 0;
    virtual void restoreDefault() = 0;

    static Cursor& current();
    static void install(Cursor* cursor); // not owned; nullptr restores the tracking cursor
    // For the calling thread only, in place of the one installed for all (nullptr: that one again).
    static void installForThread(Cursor* cursor);
};

// Shows the hourglass for its lifetime when the cursor was the default one on entry.
class HourglassScope {
public:
    HourglassScope();
    ~HourglassScope();
    HourglassScope(const HourglassScope&) = delete;
    HourglassScope& operator=(const HourglassScope&) = delete;

private:
    bool changed_;
};
