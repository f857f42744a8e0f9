/*
 * Picks colours, fonts and icons that work on the user's desktop, falling back where the wanted
 * one does not. readableOn measures contrast through luminance and shifts a poor colour in small
 * steps until it is clear.
 */
#include "SystemLook.h"

#include <QFontDatabase>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kReadable = 4.5;
constexpr double kMended = 7.0; // a colour that had to change is made clearly readable, not just so

// Channels are made linear before weighting; the weights add up to 1, so black gives 0 and white
// 1.
double luminance(const QColor& colour) {
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

} // namespace

double contrastRatio(const QColor& first, const QColor& second) {
    const double a = luminance(first), b = luminance(second);
    // The lighter colour goes on top, so argument order does not matter: white and black give 1.05
    // / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor readableOn(const QColor& background, const QColor& wanted) {
    if (contrastRatio(background, wanted) >= kReadable)
        return wanted;
    // Towards white on a dark background, towards black on a light one.
    const QColor end = contrastRatio(background, Qt::white) >= contrastRatio(background, Qt::black)
                           ? QColor(Qt::white)
                           : QColor(Qt::black);
    // Steps of 5% keep as much of the wanted colour as possible; step 20 is end itself.
    for (int step = 1; step <= 20; ++step) {
        const double t = step / 20.0;
        const QColor mixed = QColor::fromRgbF(float(wanted.redF() + (end.redF() - wanted.redF()) * t),
                                              float(wanted.greenF() + (end.greenF() - wanted.greenF()) * t),
                                              float(wanted.blueF() + (end.blueF() - wanted.blueF()) * t));
        if (contrastRatio(background, mixed) >= kMended)
            return mixed;
    }
    // Reached on mid-tone backgrounds. At luminance 0.2, white gives 4.2 and black 5, so neither
    // gets to 7 and black is returned, still above kReadable.
    return end;
}

QFont interfaceFont(const QString& family, int pointSize) {
    // Checked first because QFont silently substitutes another font for an unknown family.
    QFont font = QFontDatabase::hasFamily(family) ? QFont(family)
                                                  : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(pointSize);
    return font;
}

QIcon themeIcon(const QString& themeName, const QString& bundledPath) {
    return QIcon::fromTheme(themeName, QIcon(bundledPath));
}
