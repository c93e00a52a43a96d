#pragma once
// Importing expenses from a table read out of a file. The columns are found
// by their titles (Chinese, or the stored field names) in any order; every row
// is checked as the entry dialog checks a record, against the records stored
// and the rows above it for duplicates, and against the closed periods; a
// table without a bad row is written in one transaction as one batch, which
// can be taken back as a whole while its records lie in no closed period.

#include "bills/billrules.h"

#include <QDateTime>
#include <QStringList>
#include <QVector>
#include <vector>

class TDM;

// A row of the table with its line in the file, as the user counts lines.
struct ImportLine {
    int line = 0;
    QStringList cells;
};

// Why a row cannot be imported.
struct ImportProblem {
    int line = 0;
    QString column; // the column's title in the file; empty for the whole row
    QString reason;
    // "第 12 行，金额：不是有效的金额……"
    QString text() const;
};

struct ImportedRecord {
    int line = 0;
    BillEntry entry; // codes resolved, names from the master data
};

struct ImportCheck {
    QStringList missingColumns; // the required columns the titles lack, by their Chinese titles
    std::vector<ImportedRecord> records;
    std::vector<ImportProblem> problems;
    qint64 totalCents = 0;
    // Nothing is missing or bad, and there is something to import.
    bool importable() const { return missingColumns.isEmpty() && problems.empty() && !records.empty(); }
    // One line per missing column and per bad row, for the user.
    QStringList problemLines() const;
};

// A row's cells as a preview shows them, found under the titles as the check
// finds them: 发生日期, 费用类别, 部门, 雇员, 金额, 合同编号, 目标单位, 备注, a code
// and a name of the same thing joined by a blank; empty where the table has no
// such column.
QStringList ImportRowTexts(const QStringList& titles, const QStringList& cells);

// Checks every row of a table under its titles against the database (read in
// one snapshot). Throws EDatabaseError when the database cannot be read.
ImportCheck CheckExpenseImport(TDM& dm, const QStringList& titles, const std::vector<ImportLine>& lines);

struct ImportBatch {
    qint64 id = 0;
    QString fileName;
    QString importedBy;
    QDateTime importedAt;
    int records = 0;
    double total = 0;
    QString undoneBy;    // empty while the batch stands
    QDateTime undoneAt;
    bool undone() const { return !undoneBy.isEmpty() || undoneAt.isValid(); }
};

// Writes the records of an importable check as one batch, in one write
// transaction, with the file's name, who imported it and now. Returns the
// batch. Throws EDatabaseError (EPeriodClosed when a period was closed since
// the check); nothing is written then.
ImportBatch WriteExpenseImport(TDM& dm, const ImportCheck& check, const QString& fileName,
                               const QString& importedBy);

// Every batch, the latest first. Throws EDatabaseError.
QVector<ImportBatch> ImportBatches(TDM& dm);

struct UndoImportResult {
    enum class Outcome {
        Undone,
        NoSuchBatch,
        AlreadyUndone,
        PeriodClosed, // a record of the batch lies in a closed period (reason names it)
    };
    Outcome outcome = Outcome::Undone;
    QString reason;
    int records = 0; // the records removed
};

// Takes a batch back: removes the records it wrote, in one write
// transaction, and records who took it back and when. Throws EDatabaseError.
UndoImportResult UndoExpenseImport(TDM& dm, qint64 batch, const QString& undoneBy);
