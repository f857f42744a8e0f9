#include "WindowSettings.h"

#include "Registry.h"

#include <QFileInfo>
#include <QMainWindow>
#include <QScreen>
#include <QSplitter>

#include <algorithm>

namespace WindowSettings {

namespace {

constexpr char kWindowKey[] = "Software\\Torvo\\Tarvik\\Window";

void write(const char* name, const QByteArray& bytes) {
    Registry::current().writeString(RootKey::CurrentUser, kWindowKey, name, bytes.toBase64().toStdString());
}

QByteArray read(const char* name) {
    const auto text = Registry::current().readString(RootKey::CurrentUser, kWindowKey, name);
    return text ? QByteArray::fromBase64(QByteArray::fromStdString(*text)) : QByteArray();
}

// restoreGeometry brings a window back onto a screen; a window larger than the screen it is on
// now is also cut to it, so that its frame and its buttons can be reached.
void fitToScreen(QMainWindow& window) {
    const QScreen* screen = window.screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    QRect frame = window.frameGeometry();
    const QSize chrome = frame.size() - window.size();
    if (frame.width() <= available.width() && frame.height() <= available.height() && available.contains(frame))
        return;
    frame.setSize(frame.size().boundedTo(available.size()));
    frame.moveLeft(std::clamp(frame.left(), available.left(), available.right() - frame.width() + 1));
    frame.moveTop(std::clamp(frame.top(), available.top(), available.bottom() - frame.height() + 1));
    window.resize(frame.size() - chrome);
    window.move(frame.topLeft());
}

} // namespace

void save(const QMainWindow& window, const QSplitter& splitter) {
    write("Geometry", window.saveGeometry());
    write("Splitter", splitter.saveState());
}

bool restore(QMainWindow& window, QSplitter& splitter) {
    const QByteArray geometry = read("Geometry");
    if (geometry.isEmpty() || !window.restoreGeometry(geometry))
        return false;
    fitToScreen(window);
    if (const QByteArray state = read("Splitter"); !state.isEmpty())
        splitter.restoreState(state);
    return true;
}

QString lastFolder() {
    const auto folder = Registry::current().readString(RootKey::CurrentUser, kWindowKey, "Last Folder");
    return folder ? QString::fromStdString(*folder) : QString();
}

void rememberFolderOf(const QString& path) {
    Registry::current().writeString(RootKey::CurrentUser, kWindowKey, "Last Folder",
                                    QFileInfo(path).absolutePath().toStdString());
}

} // namespace WindowSettings
