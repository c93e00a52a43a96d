#pragma once
// What the category, department and employee boxes of expense entry offer
// while the user types: the candidates read once from the master data, and the
// best matches for a typed text.

#include <QString>
#include <QVector>

class TDM;

// One thing a box can be set to.
struct EntryCandidate {
    QString code;
    QString name;     // the name stored with a record
    QString path;     // the names from the top level down, "管理费用\办公费\电费"
    QString initials; // the pinyin initials of the name, upper case
    // For an employee, the department that choosing the employee fills in.
    QString departmentCode;
    QString departmentName;
    QString departmentPath;
};

// The candidates of each box, in code order. Categories: only those without
// sub-categories. Departments: every department. Employees: those not marked
// as departed (在职状态 离职) whose department exists. False, leaving the list
// empty, when the master data cannot be read.
bool ReadCategoryCandidates(TDM& dm, QVector<EntryCandidate>& candidates);
bool ReadDepartmentCandidates(TDM& dm, QVector<EntryCandidate>& candidates);
bool ReadEmployeeCandidates(TDM& dm, QVector<EntryCandidate>& candidates);

// The matches for a typed text, best first: the candidate whose code is the
// text, then codes beginning with it, names beginning with it, pinyin
// initials beginning with it, and names, paths and initials containing it;
// in code order within each kind, at most limit of them. Letters match
// regardless of case; blanks around the text are ignored; an empty text
// matches nothing.
struct EntryMatches {
    QVector<int> matches; // positions in the candidates
    // A candidate whose code is the text and begins no other candidate's code:
    // the text can mean nothing else, so it is taken at once (-1: none).
    int exactCode = -1;
};
EntryMatches MatchEntryCandidates(const QVector<EntryCandidate>& candidates, const QString& typed,
                                  int limit = 10);
