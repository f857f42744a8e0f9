/*
 * Presents a marked QTextBrowser to assistive technology as a document with one child for each
 * non-empty text block. readAsDocument installs the factory and marks the browser; when Qt asks
 * for that browser's interface, the factory answers with the document one. The document builds its
 * child list on the first query and again once the page has changed. Each child keeps its block's
 * number and looks up text, heading level and place when asked.
 */
#include "AccessibleDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include <vector>

namespace {

constexpr char kDocumentProperty[] = "tarvikReadAsDocument";

// One block of the page: a heading or a paragraph, read by its text.
class AccessibleBlock : public QAccessibleInterface {
public:
    AccessibleBlock(QTextBrowser* browser, QAccessibleInterface* document, int blockNumber)
        : browser_(browser), document_(document), blockNumber_(blockNumber) {}

    // The browser may be destroyed first, which the QPointer shows as null, and a page that became
    // shorter may no longer have a block of this number.
    bool isValid() const override { return browser_ && block().isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return document_->window(); }
    QAccessibleInterface* parent() const override { return document_; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name || kind == QAccessible::Value)
            return block().text().trimmed();
        if (kind == QAccessible::Description && headingLevel() > 0)
            return QStringLiteral("heading level %1").arg(headingLevel());
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override {
        return headingLevel() > 0 ? QAccessible::Heading : QAccessible::Paragraph;
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.readOnly = true;
        state.invisible = !isValid();
        return state;
    }
    QRect rect() const override {
        if (!isValid())
            return {};
        // The layout measures from the top of the whole page, so the scroll offsets come off
        // before the viewport maps the point to the screen: a block at 500 on a page scrolled by
        // 420 starts 80 below the viewport's top.
        QRect area = browser_->document()->documentLayout()->blockBoundingRect(block()).toRect();
        area.translate(-browser_->horizontalScrollBar()->value(), -browser_->verticalScrollBar()->value());
        return QRect(browser_->viewport()->mapToGlobal(area.topLeft()), area.size());
    }

private:
    QTextBlock block() const {
        return browser_ ? browser_->document()->findBlockByNumber(blockNumber_) : QTextBlock();
    }
    // An invalid block has a default format, so its level is 0 and it counts as a paragraph.
    int headingLevel() const { return block().blockFormat().headingLevel(); }

    QPointer<QTextBrowser> browser_;
    // Not owned: the document deletes its blocks in its own destructor, so the pointer holds for
    // as long as they live.
    QAccessibleInterface* document_;
    int blockNumber_;
};

class AccessibleDocumentBrowser : public QAccessibleWidget {
public:
    explicit AccessibleDocumentBrowser(QTextBrowser* browser)
        : QAccessibleWidget(browser, QAccessible::Document) {}
    ~AccessibleDocumentBrowser() override { dropBlocks(); }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            const QString title = browser()->documentTitle();
            return title.isEmpty() ? browser()->windowTitle() : title;
        }
        return QAccessibleWidget::text(kind);
    }
    int childCount() const override { return int(blocks().size()); }
    QAccessibleInterface* child(int index) const override {
        const std::vector<QAccessible::Id>& ids = blocks();
        return index >= 0 && index < int(ids.size())
                   ? QAccessible::accessibleInterface(ids[std::size_t(index)])
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const std::vector<QAccessible::Id>& ids = blocks();
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (QAccessible::accessibleInterface(ids[i]) == child)
                return int(i);
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* block = child(i); block->rect().contains(x, y))
                return block;
        return nullptr;
    }

private:
    QTextBrowser* browser() const { return static_cast<QTextBrowser*>(widget()); }

    // The non-empty blocks of the page as it is now: made again after the page changed.
    const std::vector<QAccessible::Id>& blocks() const {
        QTextDocument* document = browser()->document();
        // The pointer notices another document, the revision a change within the same one.
        // Rebuilding deletes the earlier block interfaces, so a pointer obtained from child() must
        // not be kept across a page change.
        if (document != madeFor_ || document->revision() != revision_) {
            dropBlocks();
            madeFor_ = document;
            revision_ = document->revision();
            auto* self = const_cast<AccessibleDocumentBrowser*>(this);
            // Skipped blocks still count in the block numbers: a heading, an empty block and a
            // paragraph, numbered 0, 1 and 2, become children 0 and 1, the second holding block
            // number 2.
            for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
                if (!block.text().trimmed().isEmpty())
                    ids_.push_back(QAccessible::registerAccessibleInterface(
                        new AccessibleBlock(browser(), self, block.blockNumber())));
        }
        return ids_;
    }
    void dropBlocks() const {
        for (QAccessible::Id id : ids_)
            QAccessible::deleteAccessibleInterface(id);
        ids_.clear();
    }

    mutable std::vector<QAccessible::Id> ids_;
    mutable const QTextDocument* madeFor_ = nullptr;
    mutable int revision_ = -1;
};

// The property decides, not the class name, so unmarked text browsers get null here and keep Qt's
// usual interface.
QAccessibleInterface* documentBrowser(const QString&, QObject* object) {
    auto* browser = qobject_cast<QTextBrowser*>(object);
    if (browser && browser->property(kDocumentProperty).toBool())
        return new AccessibleDocumentBrowser(browser);
    return nullptr;
}

} // namespace

void readAsDocument(QTextBrowser& browser) {
    // The static initialiser runs once, so marking further browsers does not install the factory
    // again.
    static const bool installed = (QAccessible::installFactory(documentBrowser), true);
    Q_UNUSED(installed);
    browser.setProperty(kDocumentProperty, true);
}
