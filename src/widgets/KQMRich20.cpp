/*
 * Finds addresses in plain text, shows them as anchors and opens them on a left click. setLines,
 * addLine and setURLDetect all pass plain text to render, which rebuilds the whole document. There
 * each match of the pattern must also get past linkTarget before it becomes an anchor, and
 * mousePressEvent opens the address stored in that anchor. The opener is shared by all panes,
 * while link detection is set for each pane.
 */
#include "KQMRich20.h"

#include "SystemText.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace {

TKQMRichEdit::ShellOpen& shellOpen() {
    static TKQMRichEdit::ShellOpen open;
    return open;
}

// Candidates for links: one of the schemes that can be links, or "www.", up to the next blank
// or bracket, also straight after other text and a colon ("Help:https://..."). linkTarget decides.
const QRegularExpression& linkCandidate() {
    static const QRegularExpression pattern(
        QStringLiteral(R"((?:\b(?:https?|ftp)://|\bmailto:|\bwww\.)[^\s<>"'()\[\]{}]+)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Full stops, commas and the like at the end of an address belong to the sentence around it.
QString withoutTrailingPunctuation(QString text) {
    // One character goes per turn, so "abc?!" loses "!" and then "?". A text of punctuation alone
    // ends up empty, which linkTarget turns down.
    while (!text.isEmpty() && QStringLiteral(".,;:!?").contains(text.back()))
        text.chop(1);
    return text;
}

} // namespace

std::optional<QUrl> linkTarget(const QString& text) {
    // Only the comparison uses the lower-case copy. The address keeps its own case, since the path
    // of a URL can depend on it.
    const QString lower = text.toLower();
    QString address = text;
    if (lower.startsWith(QLatin1String("www.")))
        address = QStringLiteral("http://") + text;
    else if (!lower.startsWith(QLatin1String("http://")) && !lower.startsWith(QLatin1String("https://")) &&
             !lower.startsWith(QLatin1String("ftp://")) && !lower.startsWith(QLatin1String("mailto:")))
        return std::nullopt;
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool web =
        scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp");
    // A bare scheme is no link: a web address needs a host, and a mailto address needs something
    // after the colon, which QUrl holds as the path.
    if (!url.isValid() || (web && url.host().isEmpty()) || (!web && url.path().isEmpty()))
        return std::nullopt;
    return url;
}

TKQMRichEdit::TKQMRichEdit(QWidget* parent) : QTextBrowser(parent) {
    // With its own link handling on, QTextBrowser would try to load a clicked address into the
    // pane; mousePressEvent does the opening instead.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    // A QTextBrowser starts read-only, so editing has to be switched on.
    setReadOnly(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
}

void TKQMRichEdit::installShellOpen(ShellOpen open) {
    shellOpen() = std::move(open);
}

void TKQMRichEdit::setURLDetect(bool detect) {
    if (detect == urlDetect_)
        return;
    urlDetect_ = detect;
    render(toPlainText()); // the pane's text as it is now, typed text included
}

void TKQMRichEdit::setHideScrollBars(bool hide) {
    hideScrollBars_ = hide;
    setVerticalScrollBarPolicy(hide ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOn);
}

void TKQMRichEdit::setReadOnly(bool readOnly) {
    // The base call sets interaction flags of its own, so the pane's flags must be set after it.
    QTextBrowser::setReadOnly(readOnly);
    // Selecting and clicking links stays possible either way.
    setTextInteractionFlags(readOnly ? Qt::TextBrowserInteraction
                                     : Qt::TextEditorInteraction | Qt::LinksAccessibleByMouse);
}

QString TKQMRichEdit::plainText() const {
    return toPlainText();
}

std::vector<std::string> TKQMRichEdit::Lines() const {
    std::vector<std::string> lines;
    // Splitting an empty text would give one empty line, so an empty pane is answered here with no
    // lines at all. A pane set to a single empty line therefore also reads back as none.
    if (document()->isEmpty())
        return lines;
    for (const QString& line : toPlainText().split(QLatin1Char('\n')))
        lines.push_back(systemText(line));
    return lines;
}

void TKQMRichEdit::setLines(const std::vector<std::string>& lines) {
    QStringList texts;
    for (const std::string& line : lines)
        texts.append(qtText(line));
    render(texts.join(QLatin1Char('\n')));
}

void TKQMRichEdit::addLine(const std::string& line) {
    const QString text = qtText(line);
    // The first line goes in without a line break before it. Adding an empty line to an empty pane
    // leaves it empty, so the next line added takes its place.
    render(document()->isEmpty() ? text : toPlainText() + QLatin1Char('\n') + text);
}

void TKQMRichEdit::render(const QString& text) {
    document()->clear();
    QTextCursor cursor(document());
    const QTextCharFormat plain;
    if (!urlDetect_) {
        cursor.insertText(text, plain);
        return;
    }
    // Everything before this index is already in the document. A rejected candidate leaves it
    // alone, so that text goes out with the next plain stretch.
    qsizetype done = 0;
    auto it = linkCandidate().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString candidate = withoutTrailingPunctuation(match.captured());
        const auto target = linkTarget(candidate);
        if (!target)
            continue;
        cursor.insertText(text.mid(done, match.capturedStart() - done), plain);
        QTextCharFormat link;
        link.setAnchor(true);
        // The encoded form is what mousePressEvent later parses in strict mode.
        link.setAnchorHref(target->toString(QUrl::FullyEncoded));
        link.setForeground(palette().link());
        link.setFontUnderline(true);
        cursor.insertText(candidate, link);
        // Counts the shortened candidate, not the whole match: a match of 12 characters at 5 that
        // loses a full stop gives 5 + 11 = 16, and the full stop follows as plain text.
        done = match.capturedStart() + candidate.size();
    }
    cursor.insertText(text.mid(done), plain);
}

void TKQMRichEdit::mousePressEvent(QMouseEvent* event) {
    const QString href =
        event->button() == Qt::LeftButton ? anchorAt(event->position().toPoint()) : QString();
    if (href.isEmpty()) {
        QTextBrowser::mousePressEvent(event);
        return;
    }
    // The link's own text becomes the selection, as a click on a link selects it.
    QTextCursor cursor = cursorForPosition(event->position().toPoint());
    QTextBlock block = cursor.block();
    // A block is split into fragments wherever the format changes. Checking the position as well
    // as the address picks the clicked link when the same address occurs twice in a line.
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
        const QTextFragment part = fragment.fragment();
        if (part.charFormat().anchorHref() == href && part.contains(cursor.position())) {
            cursor.setPosition(part.position());
            cursor.setPosition(part.position() + part.length(), QTextCursor::KeepAnchor);
            setTextCursor(cursor);
            break;
        }
    }
    const QUrl url(href, QUrl::StrictMode);
    if (shellOpen())
        shellOpen()(url);
    else
        QDesktopServices::openUrl(url);
    event->accept();
}

void TKQMRichEdit::mouseMoveEvent(QMouseEvent* event) {
    // The base class may change the pointer itself, so the choice below has to come after it.
    QTextBrowser::mouseMoveEvent(event);
    const bool overLink = !anchorAt(event->position().toPoint()).isEmpty();
    viewport()->setCursor(overLink       ? Qt::PointingHandCursor
                          : isReadOnly() ? Qt::ArrowCursor
                                         : Qt::IBeamCursor);
}
