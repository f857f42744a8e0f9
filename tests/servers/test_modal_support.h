#pragma once
// Drives modal windows from a test: the action runs once the modal window with the given object
// name is the active one, from inside its event loop.
#include "Help.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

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

// Records help jumps instead of opening a window.
class RecordingHelp : public Help {
public:
    struct Jump {
        std::string file;
        std::string topic;
        int context;
    };
    void showTopic(const std::string& helpFile, const std::string& topicId) override {
        jumps.push_back({helpFile, topicId, -1});
    }
    void showContext(const std::string& helpFile, int context) override {
        jumps.push_back({helpFile, {}, context});
    }
    std::vector<Jump> jumps;
};

} // namespace modaltest
