#pragma once
// The 月末结账 dialog: closing a period (after checking its allocation: the
// failing cells and the reconciliation), reopening a closed one for a reason
// (反结账), and the closed periods with their history.

#include "stats/statperiod.h"

#include <QDialog>

class QDateEdit;
class QLabel;
class QListWidget;
class QPushButton;
class ReconciliationView;
class StringGrid;

class PeriodCloseDialog final : public QDialog {
    Q_OBJECT
public:
    explicit PeriodCloseDialog(QWidget* parent = nullptr);

    // Shows the period proposed and the closed periods; false when these
    // cannot be read (said).
    bool prepare(const StatPeriod& proposed);

    // 检查: fills the period's allocation and shows its failing cells and its
    // reconciliation; false when it cannot (said).
    bool checkPeriod();
    // 结账: closes the period; a period whose allocation has failing cells
    // only after the user accepts them. True when it was closed.
    bool closePeriod();
    // 反结账: reopens the closed period selected in closedGrid, for a reason
    // the user gives. True when it was reopened.
    bool reopenSelected();

    // Whether a period was closed or reopened while the dialog was open.
    bool changedPeriods() const { return m_changed; }

    QDateEdit* periodStart;
    QDateEdit* periodEnd;
    QPushButton* checkButton;
    QPushButton* closePeriodButton;
    QListWidget* failuresList;
    ReconciliationView* reconciliationView;
    QLabel* checkLabel;
    StringGrid* closedGrid;  // 期间, 结账人, 结账时间: one line per closed period
    StringGrid* historyGrid; // every closing and reopening
    QPushButton* reopenButton;
    QPushButton* exitButton;

private:
    StatPeriod period() const;
    // Reads the closed periods and the history into their grids; false when
    // they cannot be read (said).
    bool showClosedPeriods();
    // After a closing or a reopening: the lists read anew, and every window
    // that shows expenses told.
    void periodsChanged();

    QVector<StatPeriod> m_closed; // by the lines of closedGrid
    bool m_changed = false;
};

// Opens the dialog on the period proposed, checked; true when a period was
// closed or reopened in it.
bool ShowPeriodCloseDialog(const StatPeriod& proposed);
