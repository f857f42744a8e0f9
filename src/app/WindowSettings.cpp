#include "WindowSettings.h"

#include "Registry.h"

#include <QEvent>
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
    if (frame.width() <= available.width() && frame.height() <= available.height() &&
        available.contains(frame))
        return;
    frame.setSize(frame.size().boundedTo(available.size()));
    frame.moveLeft(std::clamp(frame.left(), available.left(), available.right() - frame.width() + 1));
    frame.moveTop(std::clamp(frame.top(), available.top(), available.bottom() - frame.height() + 1));
    window.resize(frame.size() - chrome);
    window.move(frame.topLeft());
}

} // namespace

void save(const QMainWindow& window) {
    write("Geometry", window.saveGeometry());
}

bool restore(QMainWindow& window) {
    const QByteArray geometry = read("Geometry");
    if (geometry.isEmpty() || !window.restoreGeometry(geometry))
        return false;
    fitToScreen(window);
    return true;
}

// Gives the splitter its remembered sizes when its last pane is first shown: before that the
// splitter has no height to share out.
class SizesOnFirstShow : public QObject {
public:
    SizesOnFirstShow(QSplitter& splitter, QList<int> sizes)
        : QObject(&splitter), splitter_(splitter), sizes_(std::move(sizes)) {
        splitter.widget(splitter.count() - 1)->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            watched->removeEventFilter(this);
            splitter_.setSizes(sizes_);
            deleteLater();
        }
        return false;
    }

private:
    QSplitter& splitter_;
    QList<int> sizes_;
};

// The panes' sizes as "313,100": a splitter's own state also holds which panes were hidden,
// and the window shows and hides the log pane itself.
void keepSplitter(QSplitter& splitter) {
    if (const auto text = Registry::current().readString(RootKey::CurrentUser, kWindowKey, "Splitter")) {
        QList<int> sizes;
        for (const QString& size : QString::fromStdString(*text).split(QLatin1Char(',')))
            if (bool ok = false; (sizes << size.toInt(&ok), !ok) || sizes.back() < 0)
                return;
        if (sizes.size() == splitter.count())
            new SizesOnFirstShow(splitter, sizes);
    }
    QObject::connect(&splitter, &QSplitter::splitterMoved, &splitter, [&splitter] {
        QStringList sizes;
        for (const int size : splitter.sizes())
            sizes << QString::number(size);
        Registry::current().writeString(RootKey::CurrentUser, kWindowKey, "Splitter",
                                        sizes.join(QLatin1Char(',')).toStdString());
    });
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
