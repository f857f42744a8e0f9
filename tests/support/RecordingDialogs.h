#pragma once
// Message boxes for tests: each kept with its buttons and icon, and answered from `answers` in
// turn; once those have run out, Ok (or Yes to a Yes/No question, when asked for).
#include "Dialogs.h"

#include <deque>
#include <string>
#include <vector>

namespace tarviktest {

class RecordingDialogs : public Dialogs {
public:
    // What a box gets when no scripted answer is left.
    enum class Unscripted { Ok, YesToQuestions };
    explicit RecordingDialogs(Unscripted unscripted = Unscripted::Ok) : unscripted_(unscripted) {}

    Answer showMessage(const std::string& text, const std::string&, Buttons buttons, Icon icon) override {
        texts.push_back(text);
        this->buttons.push_back(buttons);
        icons.push_back(icon);
        if (answers.empty())
            return unscripted_ == Unscripted::YesToQuestions && buttons == Buttons::YesNo ? Answer::Yes
                                                                                          : Answer::Ok;
        const Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::vector<std::string> texts;
    std::vector<Buttons> buttons;
    std::vector<Icon> icons;
    std::deque<Answer> answers;

private:
    Unscripted unscripted_;
};

} // namespace tarviktest
