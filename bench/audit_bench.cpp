// Cost of the audit trail: expense records inserted through the data layer,
// each a write of its own as the entry window makes it, and all in one
// transaction, into a database with the trail and into one without it (the
// triggers that record the records taken out), in the same run.
// Goal: with the trail, within 2x of without it.
//
// Usage: audit_bench [--server CONNECTION] [rows]
//   --server: a database on a PostgreSQL server that holds no tables.

#include "bench/benchdatabase.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "data/dbcopy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace {

void InsertRecord(TDM& dm, int i) {
    TCommand insert(dm);
    insert.setCommandText(
        QStringLiteral("Insert into TBillDetail (OcrDate, CustCode, DepartCode, EmpID, Total, "
                       "ContractNo) Values (?, ?, ?, ?, ?, ?)"),
        {QDate(2026, 1, 1).addDays(i % 365).toString(QStringLiteral("yyyy-MM-dd 09:00:00")),
         QStringLiteral("00010001"), QStringLiteral("00010002"), QStringLiteral("E1"), 1 + (i % 997) / 100.0,
         QStringLiteral("HT%1").arg(i)});
    insert.insert();
}

struct Times {
    qint64 eachNs = 0; // every record a write of its own
    qint64 oneNs = 0;  // all in one transaction
};

Times Measure(TDM& dm, int rows) {
    // The first statements of a connection prepare what the later ones reuse.
    for (int i = 0; i < 100; ++i)
        InsertRecord(dm, i);
    Times times;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rows; ++i)
        InsertRecord(dm, i);
    times.eachNs = timer.nsecsElapsed();
    timer.restart();
    RunWriteTransaction(
        [&] {
            for (int i = 0; i < rows; ++i)
                InsertRecord(dm, i);
        },
        dm);
    times.oneNs = timer.nsecsElapsed();
    return times;
}

bool Run(int rows, const QString& server) {
    QTemporaryDir dir;
    // Two databases, or on a server the same one twice: with the trail, then without it.
    const QString with = dir.filePath(QStringLiteral("with.MDB"));
    const QString without = dir.filePath(QStringLiteral("without.MDB"));
    if (!MakeBenchDatabase(with) || !MakeBenchDatabase(without))
        return false;
    Times times[2];
    for (int trail = 1; trail >= 0; --trail) {
        TDM dm;
        if (!dm.Connect(!server.isEmpty() ? server : trail ? with : without)) {
            std::fprintf(stderr, "cannot connect: %s\n", qPrintable(dm.lastError()));
            return false;
        }
        try {
            if (!server.isEmpty() && trail)
                CreateSchema(*dm.engine());
            if (!server.isEmpty())
                dm.engine()->executeScript(QStringLiteral("Delete from TBillDetail"));
            if (!trail)
                dm.engine()->executeNativeScript(
                    server.isEmpty()
                        ? QStringLiteral("Drop Trigger TBillDetail_AuditInsert; Drop Table TAuditUser")
                        : QStringLiteral("Drop Trigger TBillDetail_Audit On TBillDetail"));
            times[trail] = Measure(dm, rows);
        } catch (const EDatabaseError& e) {
            std::fprintf(stderr, "the database failed: %s\n", qPrintable(e.message()));
            return false;
        }
    }
    std::printf("\n%d expense records inserted, %s\n", rows,
                server.isEmpty() ? "on the file" : "on the server");
    const char* const ways[] = {"each a write of its own:", "all in one transaction: "};
    for (int way = 0; way < 2; ++way) {
        const qint64 plain = way ? times[0].oneNs : times[0].eachNs;
        const qint64 audited = way ? times[1].oneNs : times[1].eachNs;
        std::printf("%s without the trail %8.1f ms, with it %8.1f ms   ratio %.2f (goal <= 2)\n", ways[way],
                    double(plain) / 1e6, double(audited) / 1e6, double(audited) / double(plain));
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const BenchArguments arguments = ReadBenchArguments(argc, argv, 10'000);
    return Run(arguments.rows, arguments.server) ? 0 : 1;
}
