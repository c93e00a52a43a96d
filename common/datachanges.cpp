/*
 * One static notifier; announce emits its tableChanged to every listener.
 */
#include "common/datachanges.h"

DataChanges& DataChanges::instance() {
    static DataChanges notifier;
    return notifier;
}

void DataChanges::announce(const QString& table) {
    Q_EMIT instance().tableChanged(table);
}
