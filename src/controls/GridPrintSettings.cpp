/*
 * Puts a grid printout's orientation and margins on a printer's page layout, from settings the
 * whole process shares through session().
 */
#include "GridPrintSettings.h"

#include <QPrinter>

#include <algorithm>

GridPrintSettings::GridPrintSettings()
    : cellFont(QStringLiteral("MS Sans Serif"), 8), headerFont(cellFont), footerFont(cellFont) {}

void GridPrintSettings::applyTo(QPrinter& printer) const {
    QPageLayout layout = printer.pageLayout();
    layout.setOrientation(orientation);
    // The unit comes before the minimum is read, so std::max compares millimetres with
    // millimetres: a 5 mm margin against a 6 mm border gives 6.
    layout.setUnits(QPageLayout::Millimeter);
    // A printer that cannot print to the paper's edge keeps its unprintable border.
    const QMarginsF least = layout.minimumMargins();
    layout.setMargins(QMarginsF(std::max(margins.left(), least.left()), std::max(margins.top(), least.top()),
                                std::max(margins.right(), least.right()),
                                std::max(margins.bottom(), least.bottom())));
    printer.setPageLayout(layout);
}

GridPrintSettings& GridPrintSettings::session() {
    static GridPrintSettings settings;
    return settings;
}
