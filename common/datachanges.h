#pragma once
// The program-wide notice that records were added, changed or deleted: the
// code that writes them announces it once the write is done, and the open
// lists that show such records read them again, each with its own filters.
// Used on the thread of the windows.

#include <QObject>
#include <QString>

class DataChanges final : public QObject {
    Q_OBJECT
public:
    // The one notifier of the program, to connect to.
    static DataChanges& instance();
    // Tells every listener that rows of the table (its stored name, such as
    // "TBillDetail") were added, changed or deleted.
    static void announce(const QString& table);

Q_SIGNALS:
    void tableChanged(const QString& table);

private:
    DataChanges() = default;
};
