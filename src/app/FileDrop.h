#pragma once
// A file dropped on the main window is opened as Open opens one, while the window may open a
// file: one local file at a time, anything else is refused at the drag already.
#include <QObject>

#include <functional>

class QWidget;

class FileDrop : public QObject {
    Q_OBJECT
public:
    // Installs itself on window (and accepts drops there); open is called with the dropped path.
    FileDrop(QWidget& window, std::function<bool()> mayOpen, std::function<void(const QString&)> open);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool()> mayOpen_;
    std::function<void(const QString&)> open_;
};
