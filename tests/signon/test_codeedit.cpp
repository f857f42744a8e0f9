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

} // namespace
