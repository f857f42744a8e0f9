#pragma once
// An edit for a sign-on code: every character shows as "*", nothing can be copied out of it, and
// typed letters can be turned into capitals.
#include <QLineEdit>

#include <string>

class CodeEdit : public QLineEdit {
    Q_OBJECT
public:
    enum class Case { AsTyped, Upper };
    explicit CodeEdit(Case letterCase, QWidget* parent = nullptr);
    ~CodeEdit() override;

    // The code as single-byte text, built without an intermediate copy that could not be wiped.
    std::string code() const;

    // Overwrites the edit's buffer with blanks where it lies, then replaces the text by as many
    // blanks before emptying, so that the last buffer the edit held for the code no longer
    // holds it.
    void wipe();
};

// ASCII and Latin-1 letters turned into capitals in place, so that no other copy of a code is made.
void UpperCaseInPlace(std::string& code);
