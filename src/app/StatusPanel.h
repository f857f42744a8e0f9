#pragma once
// The status bar's one panel: a line of text. A change repaints the panel alone (a label would
// lay the whole status bar out again), and at most once per frame: during an import run the text
// changes with every record, far more often than anyone can read it, and painting it each time
// would cost more than the host call of the record. text() is always the latest text.
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>

class StatusPanel : public QWidget {
    Q_OBJECT
public:
    explicit StatusPanel(QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int FrameMs = 40;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QElapsedTimer lastPaint_;
    QTimer nextFrame_;
};
