// Stop requests and hidden input on Windows: a console control handler for Ctrl+C, Ctrl+Break, a
// closed console window, a logoff and a shutdown; the console's echo mode switched off while a
// secret is typed, and given back by a control handler of its own if the program ends meanwhile.
#include "HiddenInput.h"
#include "StopRequests.h"
#include "Terminal.h"

#include "windows/WinAccounts.h"

#include <atomic>

namespace os {

namespace {

void (*stopHandler)(int) = nullptr;
bool secondRequestEnds = false;
std::atomic<bool> requested{false};

int requestNumber(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
        return kStopInterrupt;
    case CTRL_CLOSE_EVENT:
        return kStopHangUp;
    default: // Ctrl+Break, logoff, shutdown
        return kStopTerminate;
    }
}

BOOL WINAPI onControl(DWORD event) {
    if (secondRequestEnds && requested.exchange(true))
        return FALSE; // the default: the program ends at once
    requested = true;
    stopHandler(requestNumber(event));
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // Windows ends the program as soon as this returns: it is given the time the system
        // allows to finish what it was doing (its main thread's exit ends this one too).
        Sleep(INFINITE);
    }
    return TRUE;
}

HANDLE silencedConsole = INVALID_HANDLE_VALUE;
DWORD savedMode = 0;

BOOL WINAPI restoreEcho(DWORD) {
    if (silencedConsole != INVALID_HANDLE_VALUE)
        SetConsoleMode(silencedConsole, savedMode);
    return FALSE; // the program's own handler, or the default, comes next
}

void writeConsole(HANDLE out, const std::wstring& text) {
    DWORD written = 0;
    WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

} // namespace

void catchStopRequests(void (*handler)(int), bool secondEnds) {
    stopHandler = handler;
    secondRequestEnds = secondEnds;
    SetConsoleCtrlHandler(onControl, TRUE);
}

void ignoreWriteSignals() {
    // Windows has no signal for a closed pipe or a full file: the write fails, as wanted.
}

std::optional<std::string> readHiddenLine(const char* prompt) {
    if (!isTerminal(stdin))
        return std::nullopt;
    const HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
    const HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE) {
        if (in != INVALID_HANDLE_VALUE)
            CloseHandle(in);
        if (out != INVALID_HANDLE_VALUE)
            CloseHandle(out);
        return std::nullopt;
    }
    DWORD mode = 0;
    const bool haveMode = GetConsoleMode(in, &mode);
    if (haveMode) {
        savedMode = mode;
        silencedConsole = in;
        SetConsoleCtrlHandler(restoreEcho, TRUE);
        SetConsoleMode(in, (mode & ~ENABLE_ECHO_INPUT) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
    }
    writeConsole(out, win::wide(prompt));
    std::wstring line;
    wchar_t c = 0;
    DWORD got = 0;
    while (ReadConsoleW(in, &c, 1, &got, nullptr) && got == 1 && c != L'\n') {
        if (c != L'\r')
            line.push_back(c);
    }
    c = 0;
    if (haveMode) {
        SetConsoleMode(in, savedMode);
        SetConsoleCtrlHandler(restoreEcho, FALSE);
        silencedConsole = INVALID_HANDLE_VALUE;
    }
    writeConsole(out, L"\r\n");
    CloseHandle(in);
    CloseHandle(out);
    std::optional<std::string> text(win::utf8(line));
    SecureZeroMemory(line.data(), line.size() * sizeof(wchar_t));
    return text;
}

} // namespace os
