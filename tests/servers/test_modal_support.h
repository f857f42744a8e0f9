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

// Waits for the window by checking on every timer tick of the running modal loop, and fails the
// test (closing whatever is modal) when it has not come after a few seconds.
inline void onModal(const QString& objectName, std::function<void(QWidget&)> action) {
    auto ticks = std::make_shared<int>(0);
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, ticks, objectName, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->objectName() == objectName && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            action(*modal);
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
        throw std::runtime_error(std::string("no control ") + name);
    return *found;
}

} // namespace modaltest
