#pragma once
// The system's look where a window was designed for another: text colours that stay readable on
// a background the window fixes (under any palette, a dark one too), the interface font in place
// of a family the machine does not have, and icons from the desktop's theme.
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

// The WCAG contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double contrastRatio(const QColor& first, const QColor& second);

// wanted when it reads well on background (a ratio of 4.5 or more), else wanted made lighter or
// darker, whichever reads on the background, until it reads clearly (a ratio of 7); its hue is
// kept where it can be.
QColor readableOn(const QColor& background, const QColor& wanted);

// The family named when the machine has it, else the system's interface font; at pointSize.
QFont interfaceFont(const QString& family, int pointSize);

// The theme's icon of that name where the desktop's theme has one, else the bundled picture.
QIcon themeIcon(const QString& themeName, const QString& bundledPath);
