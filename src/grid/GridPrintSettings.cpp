#include "GridPrintSettings.h"

#include <QPrinter>

GridPrintSettings::GridPrintSettings()
    : cellFont(QStringLiteral("MS Sans Serif"), 8), headerFont(cellFont), footerFont(cellFont) {}

void GridPrintSettings::applyTo(QPrinter& printer) const {
    QPageLayout layout = printer.pageLayout();
    layout.setOrientation(orientation);
    layout.setUnits(QPageLayout::Millimeter);
    // The margins count from the printable area, inside the border a printer cannot print on.
    // A printer that reports no border (the PDF printer) gets one, so that nothing sits at the
    // paper's edge.
    QMarginsF border = layout.minimumMargins();
    if (border.isNull())
        border = QMarginsF(kLeastBorderMm, kLeastBorderMm, kLeastBorderMm, kLeastBorderMm);
    layout.setMargins(border + margins);
    printer.setPageLayout(layout);
}

GridPrintSettings& GridPrintSettings::session() {
    static GridPrintSettings settings;
    return settings;
}
