/*
 * Asks the user in a modal dialog which sheet of a workbook to read and returns its index in
 * names, or nothing.
 */
#include "SheetChoice.h"

#include <QInputDialog>
#include <QStringList>

std::optional<int> askForSheet(QWidget* parent, const std::vector<QString>& names) {
    QInputDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("SheetChoice"));
    dialog.setWindowTitle(QStringLiteral("Open Workbook"));
    dialog.setLabelText(
        QStringLiteral("The workbook has %1 sheets. Which one holds the wait list?").arg(names.size()));
    QStringList items;
    for (const QString& name : names)
        items << name;
    dialog.setComboBoxItems(items);
    dialog.setComboBoxEditable(false);
    dialog.setTextValue(items.value(0));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The dialog gives back text, so equal names resolve to the first; with no names the result is
    // empty.
    const int index = int(items.indexOf(dialog.textValue()));
    return index >= 0 ? std::optional<int>(index) : std::nullopt;
}
