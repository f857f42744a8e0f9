#pragma once
// Standard input read whole into a private temporary file, so that FILE '-' is read by the same
// reader, with the same limits, as a file is.
#include <QString>
#include <QTemporaryFile>

class StandardInputFile {
public:
    // False, with the reason, when standard input cannot be read or is past the file size limit.
    bool read(QString* reason);
    QString path() const { return file_.fileName(); }

private:
    QTemporaryFile file_;
};
