#pragma once
// A text pane that can recognise web addresses in its plain text, show them as links, turn the
// pointer into a hand over them and open a left-clicked link on the desktop. Only web and mail
// addresses are ever links: a host's text must not be able to open a local file or a program.
#include <QTextBrowser>
#include <QUrl>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The address a piece of text opens as a link: http, https, ftp and mailto addresses as they
// are, "www." ones as http; nothing for any other text.
std::optional<QUrl> linkTarget(const QString& text);

class TKQMRichEdit : public QTextBrowser {
    Q_OBJECT
public:
    explicit TKQMRichEdit(QWidget* parent = nullptr);

    // The desktop's "open" for a clicked link; the default hands it to QDesktopServices.
    // Tests install an observer; an empty function restores the default.
    using ShellOpen = std::function<void(const QUrl&)>;
    static void installShellOpen(ShellOpen open);

    bool URLDetect() const { return urlDetect_; }
    void setURLDetect(bool detect); // the text is kept and shown again with or without links
    bool HideScrollBars() const { return hideScrollBars_; }
    void setHideScrollBars(bool hide); // false keeps the vertical scroll bar always shown
    bool ReadOnly() const { return isReadOnly(); }
    void setReadOnly(bool readOnly); // a read-only pane still opens links

    // The text line by line; the pane's document is the text, typed text included.
    std::vector<std::string> Lines() const;
    void setLines(const std::vector<std::string>& lines);
    void addLine(const std::string& line);
    QString plainText() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // Shows the text with or without links.
    void render(const QString& text);

    bool urlDetect_ = false;
    bool hideScrollBars_ = true;
};
