// The code edit's last wipe, when it is destroyed together with the window around it.
#include "CodeEdit.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace {

// The window's children go after the window's own part is gone: a change heard then would run
// a handler of the window on a half-destroyed object.
TEST(CodeEditTest, TheWipeAtDestructionIsHeardByNobody) {
    auto* window = new QWidget;
    auto* edit = new CodeEdit(CodeEdit::Case::AsTyped, window);
    edit->setText(QStringLiteral("SECRET12"));
    int changes = 0;
    QObject::connect(edit, &QLineEdit::textChanged, [&changes] { ++changes; });
    delete window;
    EXPECT_EQ(0, changes);
}

TEST(CodeEditTest, AWipeWhileTheWindowLivesIsHeard) {
    QWidget window;
    auto* edit = new CodeEdit(CodeEdit::Case::AsTyped, &window);
    edit->setText(QStringLiteral("SECRET12"));
    QStringList heard;
    QObject::connect(edit, &QLineEdit::textChanged, [&heard](const QString& text) { heard << text; });
    edit->wipe();
    EXPECT_EQ(QStringList({QStringLiteral("        "), QString()}), heard);
    EXPECT_TRUE(edit->text().isEmpty());
}

// What was typed lies in the edit's own buffer, which a copy of the text shares: the wipe
// overwrites that buffer, not only the edit's idea of its text.
TEST(CodeEditTest, AWipeOverwritesTheBufferThatHeldTheCode) {
    CodeEdit edit(CodeEdit::Case::AsTyped);
    for (const QChar c : QStringLiteral("DEMO1234!"))
        edit.insert(QString(c)); // as typed: one character at a time into a buffer of the edit's
    const QString held = edit.text();
    ASSERT_EQ(QStringLiteral("DEMO1234!"), held);
    edit.wipe();
    EXPECT_EQ(QString(9, QLatin1Char(' ')), held) << "the buffer still holds the code";
}

} // namespace
