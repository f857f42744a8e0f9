#pragma once
// A read-only text browser as a screen reader should meet a page: a document whose children are
// its headings (with their level) and paragraphs, one per block of the page, so that a reader
// can list the headings and jump between them instead of hearing one flat label.
class QTextBrowser;

// From now on the browser is read as a document.
void readAsDocument(QTextBrowser& browser);
