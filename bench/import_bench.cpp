// Speed of an expense import: 100,000 rows of a CSV file read, checked and
// written as one batch, against the same rows inserted by one prepared
// statement, run once a row, in one transaction, in the same run.
// Goal: the import within 3x of the insert.
//
// Usage: import_bench [--server CONNECTION] [rows]

#include "bench/benchdatabase.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "data/dbcopy.h"
#include "imports/expenseimport.h"
#include "imports/importfile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// The codes the organisation script below inserts as level-1 children of '0001' in TCustClass and
// TEmpClass; row i takes category i % 3 and department i % 2.
const QStringList Categories{QStringLiteral("00010001"), QStringLiteral("00010002"), QStringLiteral("00010003")};
const QStringList Departments{QStringLiteral("00010001"), QStringLiteral("00010002")};

// Every row differs: a day of the year, a time of day and an amount of its own.
QString RowDate(int i) {
    // Example: i = 3725 gives day 3725 % 365 = 75, so 2025-03-17, and time 3725/3600 % 24 = 1,
    // 3725/60 % 60 = 2, 3725 % 60 = 5, so "2025-03-17 01:02:05".
    return QDate(2025, 1, 1).addDays(i % 365).toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(" %1:%2:%3")
               .arg(i / 3600 % 24, 2, 10, QLatin1Char('0'))
               .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
               .arg(i % 60, 2, 10, QLatin1Char('0'));
}

QString RowAmount(int i) {
    // The whole part runs 1 to 997 and the fraction 10 to 99, always two digits; i = 1000 gives
    // "4.20".
    return QString::number(1 + i % 997) + QStringLiteral(".") + QString::number(10 + i % 90);
}

// Times the baseline insert and then the import into the same emptied table; false, after printing
// why, when a step fails.
bool Run(int rows, const QString& server) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Data.MDB"));
    if (!MakeBenchDatabase(file))
        return false;
    TDM dm;
    // With a server the file is still made but left unused; the schema is created on the server
    // inside the try below.
    if (!dm.Connect(server.isEmpty() ? file : server)) {
        std::fprintf(stderr, "cannot connect: %s\n", qPrintable(dm.lastError()));
        return false;
    }
    // The classes and employees the CSV's codes refer to, inserted once and kept across the clear
    // between the two timings.
    const QString organisation = QStringLiteral(
        "Insert into TCustClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values ('0001','管理费用','',0),"
        "('00010001','办公费','0001',1),('00010002','差旅费','0001',1),('00010003','通讯费','0001',1);"
        "Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values ('0001','总部','',0),"
        "('00010001','销售部','0001',1),('00010002','财务部','0001',1);"
        "Insert into TEmployee (Code,UserName,TypeCode,ZZStu) Values ('E1','张三','00010001',1),"
        "('E2','李四','00010002',1)");
    // The CSV the import reads: codes, an employee on every other row.
    QByteArray csv = "发生日期,费用代码,部门代码,雇员编号,金额,合同编号\n";
    for (int i = 0; i < rows; ++i)
        csv += QStringLiteral("%1,%2,%3,%4,%5,HT%6\n")
                   .arg(RowDate(i), Categories[i % 3], Departments[i % 2],
                        i % 4 == 0 ? (i % 2 ? QStringLiteral("E2") : QStringLiteral("E1")) : QString(),
                        RowAmount(i))
                   .arg(i)
                   .toUtf8();
    const QString csvFile = dir.filePath(QStringLiteral("import.csv"));
    QFile out(csvFile);
    if (!out.open(QIODevice::WriteOnly) || out.write(csv) != csv.size())
        return false;
    out.close();

    // Empties what the baseline wrote, so the import starts on the same empty TBillDetail.
    auto clear = [&] {
        dm.engine()->executeScript(
            QStringLiteral("Delete from TImportedBill; Delete from TImportBatch; Delete from TBillDetail"));
    };
    try {
        // A server database starts empty.
        if (!server.isEmpty())
            CreateSchema(*dm.engine());
        dm.engine()->executeScript(organisation);
        // The baseline: the same rows through one prepared insert in one transaction.
        QElapsedTimer timer;
        timer.start();
        RunWriteTransaction(
            [&] {
                TCommand insert(dm);
                for (int i = 0; i < rows; ++i) {
                    insert.setCommandText(QStringLiteral("Insert into TBillDetail (OcrDate, CustCode, DepartCode, EmpID, "
                                                         "Total, ContractNo) Values (?, ?, ?, ?, ?, ?)"),
                                          {RowDate(i), Categories[i % 3], Departments[i % 2], QString(),
                                           RowAmount(i).toDouble(), QStringLiteral("HT%1").arg(i)});
                    insert.execute();
                }
            },
            dm);
        // The transaction has returned by now, so the commit is included in the baseline's time.
        const qint64 insertNs = timer.nsecsElapsed();
        clear();

        // The timer runs on across read, check and write. Each share is the difference of elapsed
        // marks: read at 100 ms and check ending at 350 ms give checkNs 250; import ending at 900
        // ms gives writeNs 550.
        timer.restart();
        ImportFile table;
        QString error;
        if (!ReadImportFile(csvFile, {}, &table, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return false;
        }
        const qint64 readNs = timer.nsecsElapsed();
        std::vector<ImportLine> lines;
        // The check takes line numbers and cells only, copied out of the parsed rows.
        lines.reserve(size_t(table.rows.size()));
        for (const ImportRow& row : std::as_const(table.rows))
            lines.push_back({row.line, row.cells});
        const ImportCheck check = CheckExpenseImport(dm, table.titles, lines);
        const qint64 checkNs = timer.nsecsElapsed() - readNs;
        if (!check.importable()) {
            // Only the first problem line is shown.
            std::fprintf(stderr, "the import is refused: %s\n", qPrintable(check.problemLines().value(0)));
            return false;
        }
        const ImportBatch batch = WriteExpenseImport(dm, check, QStringLiteral("import.csv"), QStringLiteral("bench"));
        const qint64 importNs = timer.nsecsElapsed();
        const qint64 writeNs = importNs - readNs - checkNs;
        std::printf("\n%d rows, %s\n", rows, server.isEmpty() ? "on the file" : "on the server");
        std::printf("one prepared insert, one transaction: %8.1f ms\n", double(insertNs) / 1e6);
        std::printf("import: read %.1f ms, check %.1f ms, write %.1f ms (batch %lld, %d records)\n",
                    double(readNs) / 1e6, double(checkNs) / 1e6, double(writeNs) / 1e6,
                    static_cast<long long>(batch.id), batch.records);
        // The whole import against the baseline: 900 ms against 400 ms is a ratio of 2.25, within
        // the goal.
        std::printf("import in all:                        %8.1f ms   ratio %.2f (goal <= 3)\n",
                    double(importNs) / 1e6, double(importNs) / double(insertNs));
    } catch (const EDatabaseError& e) {
        // Any database error, from the schema, the organisation, the baseline, the clear or the
        // import, ends the run.
        std::fprintf(stderr, "the database failed: %s\n", qPrintable(e.message()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // 100,000 rows unless a count is given; the exit code is 1 when the run failed.
    const BenchArguments arguments = ReadBenchArguments(argc, argv, 100'000);
    return Run(arguments.rows, arguments.server) ? 0 : 1;
}
