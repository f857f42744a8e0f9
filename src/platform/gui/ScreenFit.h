#pragma once
class QWidget;

// Makes a top-level window fit its screen's available area, frame included: no larger than the
// area, and moved inside it. Screens change between sessions (a remembered position from a larger
// screen, a laptop after a monitor), so windows that remember or choose their own geometry call
// this before they are shown.
void keepOnScreen(QWidget& window);
