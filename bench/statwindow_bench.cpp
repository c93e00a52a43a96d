// Speed of the statistics window on a given database: the base fill (统计基本费用)
// and the allocation (下一步) of one period, each the best of three runs, timed
// from the click until the grid holds the table. stats_bench.sh sets these
// beside the grouped statement in the sqlite3 shell on the same file.
//
// Usage: statwindow_bench DATABASE FROM TO
// Prints two lines: "base SECONDS" and "allocation SECONDS".

#include "data/datamodule.h"
#include "stats/statisticswindow.h"

#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int Runs = 3;

double BestOf(const std::function<void()>& run) {
    double best = 1e30;
    for (int i = 0; i < Runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: statwindow_bench DATABASE FROM TO\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window remembers its period; keep that away from the user's own settings.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    QApplication app(argc, argv);

    TDM dm;
    if (!dm.Connect(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot connect: %s\n", qPrintable(dm.lastError()));
        return 1;
    }
    DM = &dm;

    StatisticsWindow window;
    window.resize(1200, 700);
    window.show();
    window.periodStart->setDate(QDate::fromString(QString::fromLatin1(argv[2]), Qt::ISODate));
    window.periodEnd->setDate(QDate::fromString(QString::fromLatin1(argv[3]), Qt::ISODate));
    QApplication::processEvents();

    const double base = BestOf([&] { window.fillBaseTable(); });
    const double allocation = BestOf([&] { window.fillAllocationTable(); });
    std::printf("base %.3f\nallocation %.3f\n", base, allocation);
    return 0;
}
