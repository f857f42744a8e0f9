#pragma once
// Program help in place of the desktop help viewer: the application has one current help file,
// and a jump opens a topic (by its identifier) or a numbered context of a help file. Our help
// files are HTML: "DIR/NAME.hlp" is the page DIR/NAME.html, a topic or context is an anchor in
// it ("topic10", "context4"). A bare file name is looked up in the program's help folders.
#include <QPointer>
#include <QStringList>
#include <QTextBrowser>

#include <string>

class Help {
public:
    virtual ~Help() = default;

    virtual void showTopic(const std::string& helpFile, const std::string& topicId) = 0;
    virtual void showContext(const std::string& helpFile, int context) = 0;

    // The application's help file, used by the jumps below.
    static const std::string& applicationHelpFile();
    static void setApplicationHelpFile(const std::string& helpFile);
    static void jumpToTopic(const std::string& topicId);
    static void jumpToContext(int context);

    static Help& current();
    static void install(Help* help); // not owned; nullptr restores the HTML help window
};

// Shows the pages in one help window of its own. A help file that is not there is reported the
// way a help viewer reports it, by a message naming the file; nothing else happens then.
class HtmlHelp : public Help {
public:
    // folders: where bare file names are looked up; empty means the program's own
    // (its folder's help/ and ../share/tarvik/help).
    explicit HtmlHelp(QStringList folders = {});
    ~HtmlHelp() override;

    void showTopic(const std::string& helpFile, const std::string& topicId) override;
    void showContext(const std::string& helpFile, int context) override;

    // The page a help file stands for; empty when it does not exist.
    QString pageOf(const std::string& helpFile) const;
    // The window of the last jump; nullptr before the first.
    QTextBrowser* window() const { return window_; }

private:
    void show(const std::string& helpFile, const QString& anchor);

    QStringList folders_;
    QPointer<QTextBrowser> window_;
};
