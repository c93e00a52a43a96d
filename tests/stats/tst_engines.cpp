// The two engines side by side: the same organisation in a database file and
// in a server database gives the same statistics tables, cell for cell.

#include "data/datamodule.h"
#include "stats/statfill.h"
#include "stats/statlayout.h"
#include "support/testsupport.h"

#include <QTest>

// Lets StatPeriod serve as a column of the data-driven test.
Q_DECLARE_METATYPE(StatPeriod)

namespace {

// Records the demo leaves out: NULL and empty employee codes, a category and a
// department nobody knows, amounts that are not whole cents, the period's edges.
const char* const Oddities = "Insert into TBillDetail (OcrDate,CustCode,DepartCode,EmpID,Total) Values "
                             "('2024-01-01 00:00:00','0001','0001',NULL,0.1),"
                             "('2024-01-31 23:59:59','0001','0001','',0.2),"
                             "('2024-02-01 00:00:00','0001','0001','',1000),"
                             "('2024-01-15 12:00:00','9999','0001','',7.005),"
                             "('2024-01-15 12:00:00','0001','9999','99990001',-3.333),"
                             "('2024-01-20 08:00:00',NULL,'0001','',11)";

// The three ways a table is filled, each compared between the two engines.
enum class Fill { Base, BaseWithSub, Allocation };

// Every cell of the table a fill gives on the data module's database.
QStringList Cells(TDM& dm, Fill fill, const StatPeriod& period) {
    // The layout and the fill read the global DM, so it is switched to the engine under test. It
    // stays pointed there after the call.
    DM = &dm;
    StatTable table;
    // A failing step returns a single line naming it, so the comparison still shows which engine
    // failed at which step.
    if (!LayoutStatTable(*DM, table))
        return {QStringLiteral("layout failed")};
    if (fill == Fill::Allocation) {
        if (FillAllocationTable(*DM, table, period) != AllocationFill::Complete)
            return {QStringLiteral("allocation failed")};
    } else if (!FillBaseTable(*DM, table, period, fill == Fill::BaseWithSub)) {
        return {QStringLiteral("base fill failed")};
    }
    QStringList rows;
    // Every cell is included, the fixed header rows and columns too, with one text line per row
    // joined by '|'.
    for (int r = 0; r < table.rowCount; ++r) {
        QStringList row;
        for (int c = 0; c < table.colCount; ++c)
            row.append(table.cell(c, r));
        rows.append(row.join(u'|'));
    }
    return rows;
}

} // namespace

class TestEngines : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tablesAreEqualCellForCell_data();
    void tablesAreEqualCellForCell();
};

void TestEngines::tablesAreEqualCellForCell_data() {
    QTest::addColumn<Fill>("fill");
    QTest::addColumn<StatPeriod>("period");
    // This is the demo's own month for today's date.
    const StatPeriod demoMonth = DefaultStatPeriod(QDate::currentDate());
    const StatPeriod january{QDate(2024, 1, 1), QDate(2024, 1, 31)};
    // A range from 2000 to a year ahead, wide enough to take in records of any date from 2000 on.
    const StatPeriod everything{QDate(2000, 1, 1), QDate::currentDate().addYears(1)};
    QTest::newRow("base, demo month") << Fill::Base << demoMonth;
    QTest::newRow("base with what lies below, demo month") << Fill::BaseWithSub << demoMonth;
    QTest::newRow("allocation, demo month") << Fill::Allocation << demoMonth;
    // January takes in the oddities at its first and last second and leaves out the 1000 of 1
    // February.
    QTest::newRow("base, odd records") << Fill::Base << january;
    QTest::newRow("base with what lies below, everything") << Fill::BaseWithSub << everything;
    QTest::newRow("allocation, everything") << Fill::Allocation << everything;
}

void TestEngines::tablesAreEqualCellForCell() {
    QFETCH(Fill, fill);
    QFETCH(StatPeriod, period);
    // Without the test server this test fails rather than being skipped.
    QVERIFY2(TestDatabase::onServer(), "this test compares the file with the test server");
    TestDatabase server;
    TDM& serverDm = server.dm();
    const QString file = server.programDir() + QStringLiteral("demo.MDB");
    QVERIFY(MakeSchemaDatabase(file, {QStringLiteral(BRIMSOLL_SOURCE_DIR "/db/demo.sql")}));
    // The server copies the demo file before either database gets the oddities, so each gets them
    // exactly once.
    server.copyFrom(file);
    server.exec(QString::fromUtf8(Oddities));
    TDM embedded;
    QVERIFY2(embedded.Connect(file), qPrintable(embedded.lastError()));
    // The file gets the same oddities through its own engine.
    embedded.engine()->executeScript(QString::fromUtf8(Oddities));

    const QStringList onFile = Cells(embedded, fill, period);
    const QStringList onServer = Cells(serverDm, fill, period);
    // If both sides reported the same single failure line they would also compare equal; more than
    // two lines shows that a table was filled.
    QVERIFY(onFile.size() > 2);
    QCOMPARE(onServer, onFile);
}

QTEST_GUILESS_MAIN(TestEngines)
#include "tst_engines.moc"
