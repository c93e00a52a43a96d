#pragma once
// The audit trail window (操作记录): the acts the trail recorded, newest
// first, filtered by period, user, table and record; beside the list the
// values of the chosen act before and after it, field by field, the fields it
// changed standing out. It opens on the whole trail, or on the history of one
// record.

#include "audit/auditrules.h"

#include <QWidget>

class DataGrid;
class DateBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TPagedQuery;

class AuditWindow final : public QWidget {
    Q_OBJECT
public:
    AuditWindow();
    ~AuditWindow() override;

    // Shows the filter in the boxes.
    void setFilter(const AuditFilter& filter);
    // Lists the acts the boxes pick (查询, Enter in a box); false (after telling
    // the user) when a date is no date or the period starts after it ends,
    // leaving the list as it was, or when the trail cannot be read, leaving it empty.
    bool runQuery();
    // Fills the values beside the list from the chosen act.
    void showChosenValues();
    void closeWindow();

    DateBox* periodStart;
    DateBox* periodEnd;
    QLineEdit* userBox;
    QComboBox* tableBox; // 全部, then the audited tables; each item's data its stored name
    QLineEdit* recordBox;
    QPushButton* queryButton;
    DataGrid* auditGrid;
    TPagedQuery* entries;
    // 字段 / 修改前 / 修改后 of the chosen act.
    QTableWidget* valuesGrid;
    QPushButton* closeButton;

private:
    // The filter in the boxes; false (after telling the user) when one of
    // them holds what cannot be listed by.
    bool readFilter(AuditFilter& filter);
};

// Opens a new audit trail window listing what the filter picks; nullptr when
// its first query failed.
AuditWindow* ShowAuditWindow(const AuditFilter& filter = {});
// Opens one on the history of one record of table (its stored name).
AuditWindow* ShowRecordHistory(const QString& table, qint64 id);
