#pragma once
#include <string>

// Every message box goes through here, so that a test can read the text and answer it.
// Texts are the system's single-byte texts (Latin-1 at the widget boundary).
class Dialogs {
public:
    enum class Answer { Ok, Cancel, Yes, No, Save, Discard };
    // SaveDiscardCancel: the question before unsaved work would be dropped.
    enum class Buttons { Ok, OkCancel, YesNo, SaveDiscardCancel };
    enum class Icon { None, Information, Warning, Error, Question };

    virtual ~Dialogs() = default;
    virtual Answer showMessage(const std::string& text, const std::string& caption = {},
                               Buttons buttons = Buttons::Ok, Icon icon = Icon::None) = 0;

    static Dialogs& current();
    static void install(Dialogs* dialogs); // not owned; nullptr restores the console dialogs
    // For the calling thread only, in place of the one installed for all (nullptr: that one again).
    static void installForThread(Dialogs* dialogs);
};
