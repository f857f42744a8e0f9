// Long use of the grid's model: 1,000 opens and closes of an import file with a model attached,
// each open followed by reading every cell through the model, an edit and a sort. After the first
// hundred the process holds no more descriptors and no more heap than it did then.
#include "../support/ProcessUse.h"
#include "ImportFile.h"
#include "RecordTable.h"
#include "RecordTableModel.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

TEST(LongUse, ThousandOpensAndClosesInTheGridModel) {
    QTemporaryDir dir;
    const QString path = dir.filePath("list.csv");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (int i = 0; i < 200; ++i)
            file.write(
                QStringLiteral("\"PATIENT,%1\",HOME HOSPITAL,1,RED TEAM,01/15/2027,\r\n").arg(i).toUtf8());
    }
    RecordTable table;
    RecordTableModel model(table);

    std::size_t descriptors = 0, heap = 0;
    for (int round = 1; round <= 1000; ++round) {
        ASSERT_TRUE(openImportFile(path, table)) << "round " << round;
        ASSERT_EQ(model.rowCount(), 200);
        qsizetype characters = 0;
        for (int row = 0; row < model.rowCount(); ++row)
            for (int column = 0; column < model.columnCount(); ++column)
                characters += model.data(model.index(row, column)).toString().size();
        ASSERT_GT(characters, 0);
        ASSERT_TRUE(model.setData(model.index(round % 200, 4), "02/01/2027"));
        table.sortByHeading(0);
        table.clear();
        ASSERT_EQ(model.rowCount(), 0);
        if (round == 100) {
            descriptors = processuse::openDescriptors();
            heap = processuse::heapInUse();
        }
    }
    const std::size_t heapAfter = processuse::heapInUse();
    std::printf("descriptors %zu -> %zu, heap in use %zu -> %zu bytes\n", descriptors,
                processuse::openDescriptors(), heap, heapAfter);
    EXPECT_EQ(processuse::openDescriptors(), descriptors);
    if (processuse::heapMeasurable()) {
        EXPECT_LE(heapAfter, heap + 64 * 1024) << "heap grew by " << heapAfter - heap << " bytes";
    }
}

} // namespace
