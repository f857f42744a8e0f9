#pragma once
// A window handler's error must not cross Qt's event loop: it goes to the platform's default
// error display (the GUI seam's), and the window stays as it is.
#include "BrokerUi.h"

#include <exception>

template <typename Handler> void WithDefaultErrorDisplay(Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        BrokerUi::current().showUnhandledError(error.what());
    }
}
