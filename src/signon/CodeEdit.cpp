#include "CodeEdit.h"

#include <QSignalBlocker>
#include <QValidator>

#include <algorithm>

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
    setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // "*"
    setContextMenuPolicy(Qt::NoContextMenu);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    if (letterCase == Case::Upper)
        setValidator(new UpperCaseValidator(this));
}

CodeEdit::~CodeEdit() {
    // The window around the edit may be half destroyed already: nobody hears of this change.
    const QSignalBlocker quiet(this);
    wipe();
}

void CodeEdit::wipe() {
    // text() shares the edit's own buffer: it is overwritten where it lies, since a new text only
    // frees it, code and all. A text that was set from a literal lies in read-only data, which
    // holds no typed code.
    const QString shared = text();
    if (shared.data_ptr().isMutable()) {
        auto* chars = const_cast<QChar*>(shared.constData());
        std::fill(chars, chars + shared.size(), QLatin1Char(' '));
    }
    const int length = static_cast<int>(shared.size());
    if (length > 0)
        setText(QString(length, QLatin1Char(' ')));
    clear();
}

std::string CodeEdit::code() const {
    const QString typed = text(); // shares the edit's own buffer
    std::string code;
    code.reserve(static_cast<std::size_t>(typed.size()));
    for (const QChar c : typed)
        code += static_cast<char>(c.unicode() <= 0xFF ? c.unicode() : '?');
    return code;
}

void UpperCaseInPlace(std::string& code) {
    for (char& c : code) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7))
            c = static_cast<char>(u - 0x20);
    }
}
