#pragma once
// Message boxes for tests: every one answered Ok and kept by its text.
#include "Dialogs.h"

#include <string>
#include <vector>

namespace tarviktest {

class RecordingDialogs : public Dialogs {
public:
    Answer showMessage(const std::string& text, const std::string&, Buttons, Icon) override {
        texts.push_back(text);
        return Answer::Ok;
    }
    std::vector<std::string> texts;
};

} // namespace tarviktest
