#pragma once
// Names for assistive technology: every control of a window that has none gets one from what a
// sighted user reads for it (its caption, the label that names it, the box it sits in, or its
// tooltip), the first time the window is shown. Names given in code are kept.
#include <QObject>

class QWidget;

// Names the controls of window and of its child widgets now.
void nameControls(QWidget& window);

// While it lives, every window of the application is named when it is first shown.
class AccessibleNamesScope : public QObject {
public:
    AccessibleNamesScope();
    ~AccessibleNamesScope() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
