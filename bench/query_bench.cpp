// Speed and memory of the expense query window on a year of records:
// 1,000,000 and 4,000,000 expense records in the window's default period (the
// last 91 days), each in a database file of its own. For each it prints
//  - the first rows: runQuery until the grid has painted its first rows;
//  - the footer: runQuery until the count and the sum stand in the footer,
//    against "select count(*), sum(Total)" over the period in the sqlite3 shell;
//  - the sort: a title click ordering the list by amount until the grid has
//    painted, against the shell's first page ordered by amount;
//  - the last row Ctrl+End reaches (the first record entered) and the peak
//    memory of the process.
// Goals: first rows <= 0.3 s; footer <= 1.5x the shell; sort <= 2x the shell;
// peak memory under 250 MB at 4,000,000 records.
//
// The shell's time is its own "Run Time: real" (rows written to /dev/null).
// Every time is the best of several runs.
//
// With --server CONNECTION (a PostgreSQL database the bench may fill; its
// rows are replaced) the records are copied there from the file and the
// window reads them from the server, against psql's count and sum and its
// first page by amount; peak memory is that of the whole run then, the copy
// included.
//
// Usage: query_bench [--server CONNECTION] [rows ...]

#include "bills/billrules.h"
#include "bills/expensequerywindow.h"
#include "bench/benchdatabase.h"
#include "data/dbcopy.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "data/pagedquery.h"
#include "widgets/datagrid.h"

#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <functional>

namespace {

constexpr int Runs = 3;

// Expense records spread over the last 91 days, up to today: every department,
// employee, category and counterparty repeats, as in a real year of entries.
QString FillStatement(int rows) {
    return QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
               "INSERT INTO TBillDetail (OcrDate, CustCode, CustName, DepartCode, DepartName, EmpID, "
               "EmpName, "
               "Total, ContractNo, Provider, Desp) "
               "SELECT strftime('%Y-%m-%d %H:%M:%S', date('now', 'localtime', '-' || ((i * 7919) % 91) || ' "
               "days'), "
               "'+' || ((i * 104729) % 86400) || ' seconds'), "
               "'0001000' || (i % 5 + 1), "
               "CASE i % 5 WHEN 0 THEN '差旅费' WHEN 1 THEN '办公用品' WHEN 2 THEN '招待费' WHEN 3 THEN "
               "'通讯费' "
               "ELSE '交通费' END, "
               "'0001100' || (i % 6), "
               "CASE i % 6 WHEN 0 THEN '总经理办公室' WHEN 1 THEN '财务部' WHEN 2 THEN '销售一部' "
               "WHEN 3 THEN '销售二部' WHEN 4 THEN '技术部' ELSE '行政部' END, "
               "CASE WHEN i % 7 = 0 THEN '' ELSE '0001100' || (i % 6) || '000' || (i % 8 + 1) END, "
               "CASE WHEN i % 7 = 0 THEN '' ELSE "
               "substr('张三李四王五赵六钱七孙八周九吴十', (i % 8) * 2 + 1, 2) END, "
               "((i * 7727) % 1000000) / 100.0, "
               "'HT' || (100000 + i), "
               "'供应商' || ((i * 31) % 500), "
               "CASE WHEN i % 3 = 0 THEN NULL ELSE '备注' || (i % 100) END "
               "FROM n")
        .arg(rows);
}

double Ms(qint64 ns) {
    return double(ns) / 1e6;
}

// The shortest of several runs of work (setup runs before each, untimed).
qint64 BestNs(const std::function<void()>& setup, const std::function<void()>& work) {
    qint64 best = -1;
    for (int i = 0; i < Runs; ++i) {
        setup();
        QElapsedTimer timer;
        timer.start();
        work();
        const qint64 elapsed = timer.nsecsElapsed();
        best = best < 0 ? elapsed : std::min(best, elapsed);
    }
    return best;
}

struct ShellTimes {
    qint64 statementNs = -1; // the shell's own "Run Time: real"
    qint64 processNs = -1;   // the whole shell process
};

// A shell fed input on its standard input, Runs times: the best of the time
// it prints for the statement (matched by time, its number in units of
// nanoseconds) and of the whole process.
bool RunTimedShell(const QString& program, const QStringList& arguments, const QString& input,
                   const QRegularExpression& time, double nanoseconds, ShellTimes& best) {
    for (int i = 0; i < Runs; ++i) {
        QProcess shell;
        QElapsedTimer timer;
        timer.start();
        shell.start(program, arguments);
        shell.write(input.toUtf8());
        shell.closeWriteChannel();
        if (!shell.waitForFinished(600000) || shell.exitCode() != 0) {
            std::fprintf(stderr, "%s failed: %s %s\n", qPrintable(program), qPrintable(shell.errorString()),
                         shell.readAllStandardError().constData());
            return false;
        }
        const qint64 process = timer.nsecsElapsed();
        const QRegularExpressionMatch m = time.match(QString::fromUtf8(shell.readAllStandardOutput()));
        if (!m.hasMatch()) {
            std::fprintf(stderr, "%s printed no time\n", qPrintable(program));
            return false;
        }
        const qint64 statementNs = qint64(m.captured(1).toDouble() * nanoseconds);
        best.statementNs = best.statementNs < 0 ? statementNs : std::min(best.statementNs, statementNs);
        best.processNs = best.processNs < 0 ? process : std::min(best.processNs, process);
    }
    return true;
}

// The statement in the sqlite3 shell, its text values bound to its marks, its
// rows written to /dev/null; the shell's own "Run Time: real".
bool RunShell(const QString& file, const QString& statement, const QVariantList& values, ShellTimes& best) {
    QString input = QStringLiteral(".timer on\n.output /dev/null\n");
    for (int i = 0; i < values.size(); ++i) {
        // The shell reads a value as an expression: a text is quoted (the bench's are dates).
        input += QStringLiteral(".parameter set ?%1 \"'%2'\"\n").arg(i + 1).arg(values[i].toString());
    }
    // The shell times a statement it reads from its input, not one given as an argument.
    input += statement + QStringLiteral(";\n");
    static const QRegularExpression runTime(QStringLiteral(R"(Run Time: real ([0-9.]+))"));
    return RunTimedShell(QStringLiteral("sqlite3"), {file}, input, runTime, 1e9, best);
}

// The statement in psql on the server, its marks replaced by its (date) texts,
// its rows discarded; psql's own "Time:" of the statement.
bool RunPsql(const QString& connection, TDM& dm, const QString& statement, const QVariantList& values,
             ShellTimes& best) {
    // The server's statement numbers its marks $1, $2, …: the last first, so
    // that $1 does not take the start of $10.
    QString sql = dm.engine()->translate(statement);
    for (qsizetype i = values.size(); i > 0; --i)
        sql.replace(QStringLiteral("$%1").arg(i), u'\'' + values[i - 1].toString() + u'\'');
    const QString input = QStringLiteral("\\timing on\n\\o /dev/null\n") + sql + QStringLiteral(";\n");
    static const QRegularExpression time(QStringLiteral(R"(Time: ([0-9.]+) ms)"));
    return RunTimedShell(QStringLiteral("psql"),
                         {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                          QStringLiteral("ON_ERROR_STOP=1"), connection},
                         input, time, 1e6, best);
}

// The peak resident memory of the process so far, in MB.
double PeakMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression peak(QStringLiteral(R"(VmHWM:\s+([0-9]+) kB)"));
    const QRegularExpressionMatch m = peak.match(QString::fromLatin1(status.readAll()));
    return m.hasMatch() ? m.captured(1).toDouble() / 1024 : -1;
}

// One database of rows records, on the file or copied to server; false when
// something failed.
bool RunOne(int rows, const QString& server) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Data.MDB"));
    if (!MakeBenchDatabase(file))
        return false;
    TDM dm;
    if (!dm.Connect(file)) {
        std::fprintf(stderr, "cannot connect: %s\n", qPrintable(dm.lastError()));
        return false;
    }
    DM = &dm;
    try {
        TCommand fill(dm);
        fill.setCommandText(FillStatement(rows));
        fill.execute();
    } catch (const EDatabaseError& e) {
        std::fprintf(stderr, "cannot fill the database: %s\n", qPrintable(e.message()));
        return false;
    }
    if (!server.isEmpty()) {
        QString error;
        const std::unique_ptr<DbEngine> target = OpenDbEngine(server, &error);
        try {
            if (!target || CopyDatabase(*dm.engine(), *target, true) != CopyOutcome::Copied) {
                std::fprintf(stderr, "cannot copy to the server: %s\n", qPrintable(error));
                return false;
            }
            // The rows a replaced copy deleted are not to be read past.
            target->execute(QStringLiteral("vacuum full analyze"));
        } catch (const EDatabaseError& e) {
            std::fprintf(stderr, "cannot copy to the server: %s\n", qPrintable(e.message()));
            return false;
        }
        if (!dm.Connect(server)) {
            std::fprintf(stderr, "cannot connect to the server: %s\n", qPrintable(dm.lastError()));
            return false;
        }
    }
    const auto runShell = [&](const QString& statement, const QVariantList& values, ShellTimes& best) {
        return server.isEmpty() ? RunShell(file, statement, values, best)
                                : RunPsql(server, dm, statement, values, best);
    };
    const QString shellName = server.isEmpty() ? QStringLiteral("sqlite3 shell") : QStringLiteral("psql");

    bool ok = true;
    {
        ExpenseQueryWindow window;
        window.resize(1200, 700);
        window.show();
        QApplication::processEvents();
        const BoundSql conditions =
            BillQueryConditions(window.periodStart->date(), window.periodEnd->date(), BillFilterClauses({}));
        const QString where = QStringLiteral(" from TBillDetail where 1=1") + conditions.text;
        ShellTimes footerShell;
        ShellTimes sortShell;
        // The first runs also warm the file cache.
        if (!runShell(QStringLiteral("select count(*), sum(Total)") + where, conditions.values, footerShell) ||
            !runShell(QStringLiteral("select *") + where +
                          QStringLiteral(" order by Total, ID limit %1").arg(TPagedQuery::PageSize),
                      conditions.values, sortShell))
            return false;

        auto paintList = [&] { window.expenseGrid->viewport()->repaint(); };
        const qint64 firstRows = BestNs([&] { window.expenses->close(); },
                                        [&] {
                                            if (!window.runQuery({}))
                                                std::exit(1);
                                            paintList();
                                        });
        const qint64 footer =
            BestNs([&] { window.expenses->close(); },
                   [&] {
                       if (!window.runQuery({}))
                           std::exit(1);
                       paintList();
                       while (!window.expenses->countKnown())
                           QApplication::processEvents();
                       window.expenseGrid->findChild<QWidget*>(QStringLiteral("footer"))->repaint();
                   });
        const qint64 sort = BestNs([&] { window.expenseGrid->sortByColumn(10, false); },
                                   [&] {
                                       window.expenseGrid->sortByColumn(10, true);
                                       paintList();
                                   });
        const QString smallest = window.expenseGrid->cellText(0, 10);
        window.expenseGrid->sortByColumn(10, false);
        const QString largest = window.expenseGrid->cellText(0, 10);

        window.runQuery({});
        window.expenseGrid->setFocus();
        QTest::keyClick(window.expenseGrid, Qt::Key_End, Qt::ControlModifier);
        paintList();
        const int lastRow = window.expenseGrid->currentIndex().row();

        std::printf("\n%d records in the period, %s\n", rows,
                    server.isEmpty() ? "on the file" : "on the server");
        std::printf("rows listed: %d; footer: %s / %s\n", window.expenses->knownCount(),
                    qPrintable(window.expenseGrid->footerText(2)),
                    qPrintable(window.expenseGrid->footerText(10)));
        std::printf("Ctrl+End: row %d, ID %s (the first entered is 1)\n", lastRow,
                    qPrintable(window.expenseGrid->cellText(lastRow, 0)));
        std::printf("by amount: smallest first %s, largest first %s\n", qPrintable(smallest),
                    qPrintable(largest));
        std::printf("first rows (runQuery+paint):     %8.1f ms   (goal <= 300 ms)\n", Ms(firstRows));
        std::printf("%-32s %8.1f ms\n", qPrintable(shellName + QStringLiteral(", count and sum:")),
                    Ms(footerShell.statementNs));
        std::printf("footer shown:                    %8.1f ms   ratio %.2f (goal <= 1.5)\n", Ms(footer),
                    double(footer) / double(footerShell.statementNs));
        std::printf("%-32s %8.1f ms\n", qPrintable(shellName + QStringLiteral(", first page by amount:")),
                    Ms(sortShell.statementNs));
        std::printf("sort by amount (click+paint):    %8.1f ms   ratio %.2f (goal <= 2)\n", Ms(sort),
                    double(sort) / double(sortShell.statementNs));
        const double peak = PeakMb();
        std::printf("peak memory of the process:      %8.1f MB   (goal < 250 MB)\n", peak);
        const bool met = firstRows <= 300'000'000 &&
                         double(footer) <= 1.5 * double(footerShell.statementNs) &&
                         double(sort) <= 2.0 * double(sortShell.statementNs) && peak < 250;
        std::printf("%s\n", met ? "goals met" : "goals NOT met");
        ok = lastRow == rows - 1;
    }
    DM = nullptr;
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QVector<int> sizes;
    QString server;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--server" && i + 1 < argc)
            server = QString::fromLocal8Bit(argv[++i]);
        else
            sizes.append(std::max(1, std::atoi(argv[i])));
    }
    if (sizes.isEmpty())
        sizes = {1'000'000, 4'000'000};
    // Each line as it is measured, also when the output is a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    for (int rows : sizes)
        if (!RunOne(rows, server))
            return 1;
    return 0;
}
