#pragma once
// Drives modal windows from a test: the action runs once the modal window with the given object
// name is the active one, from inside its event loop.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace modaltest {

// What child throws when the window has no such control; onModal turns it into a failure.
class MissingControl : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Waits for the window by checking on every timer tick of the running modal loop, and fails the
// test (closing whatever is modal) when it has not come after a few seconds. An action that
// finds a control missing fails the test and closes the window: an exception must not leave
// the event loop, where it would end the whole test program.
inline void onModal(const QString& objectName, std::function<void(QWidget&)> action) {
    auto ticks = std::make_shared<int>(0);
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, ticks, objectName, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->objectName() == objectName && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            try {
                action(*modal);
            } catch (const MissingControl& missing) {
                ADD_FAILURE() << missing.what() << " in " << objectName.toStdString();
                modal->close();
            }
        } else if (++*ticks > 1000) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal window " << objectName.toStdString();
            if (modal)
                modal->close();
        }
    });
    timer->start();
}

template <typename T> T& child(QWidget& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        throw MissingControl(std::string("no control ") + name);
    return *found;
}

} // namespace modaltest
