#include "CodeEdit.h"

#include <QValidator>

namespace {

// Turns letters into capitals while they are typed or pasted.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

} // namespace

CodeEdit::CodeEdit(Case letterCase, QWidget* parent) : QLineEdit(parent) {
    setEchoMode(QLineEdit::Password);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    if (letterCase == Case::Upper)
        setValidator(new UpperCaseValidator(this));
}

CodeEdit::~CodeEdit() {
    wipe();
}

void CodeEdit::wipe() {
    const int length = static_cast<int>(text().size());
    if (length > 0)
        setText(QString(length, QLatin1Char(' ')));
    clear();
}
