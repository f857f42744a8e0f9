#pragma once
// The clerk's choice of a workbook's sheet when it has several: a list of the sheet names, the
// first chosen; nothing when cancelled.
#include <QString>

#include <optional>
#include <vector>

class QWidget;

std::optional<int> askForSheet(QWidget* parent, const std::vector<QString>& names);
