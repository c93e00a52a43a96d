/*
 * Keeps each user's settings in one native QSettings store, under keys made from the chain of
 * widget object names up to the window. MoveRenamedSettings must run before the first window reads
 * its settings. It rewrites keys stored under earlier window and widget names once, and a stored
 * keys version records that it has run. ColumnWidthMemory is owned by its grid and filters events
 * from the grid and the header viewport. It restores the saved column widths each time the grid is
 * shown, and it saves the widths that changed between a press and a release on the header.
 */
#include "app/usersettings.h"

#include <QEvent>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QSettings>
#include <QStringList>
#include <QWidget>

namespace {

// The windows and widgets whose names changed since settings were first
// kept, as key prefixes: the old name and the present one. A widget's entry
// comes before its window's.
const std::pair<const char*, const char*> RenamedKeys[] = {
    {"frmSelectClass/Tree", "classPickerDialog/departmentTree"},
    {"frmMain", "mainWindow"},
    {"frmHelp", "helpWindow"},
    {"frmPreview", "printPreviewWindow"},
    {"frmSelectClass", "classPickerDialog"},
    {"frmCustCount/PageControl1/Grid", "statisticsWindow/pages/baseGrid"},
    {"frmCustCount/PageControl1/GridCalc", "statisticsWindow/pages/allocationGrid"},
    {"frmCustCount/PageControl1/RowTotals", "statisticsWindow/pages/rowTotalsGrid"},
    {"frmCustCount/PageControl1/ColTotals", "statisticsWindow/pages/columnTotalsGrid"},
    {"frmCustCount/PageControl1/tabInsight/ReconcileView/GridReconcile",
     "statisticsWindow/pages/insightTabs/reconciliationView/reconciliationGrid"},
    {"frmCustCount/PageControl1", "statisticsWindow/pages"},
    {"frmCustCount", "statisticsWindow"},
    {"frmBillQuery/DBGridEh1", "expenseQueryWindow/expenseGrid"},
    {"frmBillQuery", "expenseQueryWindow"},
    {"frmBillInput", "expenseEntryDialog"},
};

// The version of the settings' keys: 2 since the windows and widgets carry
// the names they have now.
const QString KeysVersion = QStringLiteral("settingsKeysVersion");
// Raise this number whenever RenamedKeys gains entries, so that stores already marked as version 2
// get moved again.
constexpr int CurrentKeysVersion = 2;

QSettings Store() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Brimsoll"),
                     QStringLiteral("Brimsoll"));
}

} // namespace

// For each stored key, the first prefix in RenamedKeys that matches, followed by a slash, wins.
// That is why a widget's entry comes before its window's. For example,
// "frmSelectClass/Tree/header" becomes "classPickerDialog/departmentTree/header", whereas the
// window entry alone would give "classPickerDialog/Tree/header".
void MoveRenamedSettings() {
    QSettings store = Store();
    // A store that has never been marked reads as 0 here, so it is moved.
    if (store.value(KeysVersion).toInt() >= CurrentKeysVersion)
        return;
    // allKeys is a list taken before the loop, so keys written or removed during the loop do not
    // change what is visited.
    for (const QString& key : store.allKeys()) {
        for (const auto& [oldPrefix, newPrefix] : RenamedKeys) {
            const QString old = QString::fromLatin1(oldPrefix);
            if (!key.startsWith(old + u'/'))
                continue;
            const QString moved = QString::fromLatin1(newPrefix) + key.mid(old.size());
            // A value already stored under the new key is kept, and the old key is dropped either
            // way. A run that is interrupted and repeated therefore overwrites nothing.
            if (!store.contains(moved))
                store.setValue(moved, store.value(key));
            store.remove(key);
            break;
        }
    }
    // The version is written last, so the move runs again if anything stopped it before this
    // point.
    store.setValue(KeysVersion, CurrentKeysVersion);
}

// The name is prefixed with each named ancestor up to and including the window. The walk stops
// below a QMdiSubWindow frame. Unnamed widgets and Qt's internal "qt_" names are skipped, so
// wrapping a widget in an unnamed container does not change its key. For example, grid expenseGrid
// in expenseQueryWindow with the name "columns" gives "expenseQueryWindow/expenseGrid/columns". A
// null widget gives the name alone.
QString SettingsKey(const QWidget* widget, const QString& name) {
    QStringList path{name};
    // Up to the window: a top-level window, or the window inside a child-window frame.
    for (const QWidget* w = widget; w && !qobject_cast<const QMdiSubWindow*>(w); w = w->parentWidget()) {
        const QString objectName = w->objectName();
        if (!objectName.isEmpty() && !objectName.startsWith(QStringLiteral("qt_")))
            path.prepend(objectName);
        if (w->isWindow())
            break;
    }
    return path.join(u'/');
}

QVariant LoadSetting(const QString& key, const QVariant& fallback) {
    return Store().value(key, fallback);
}

void SaveSetting(const QString& key, const QVariant& value) {
    Store().setValue(key, value);
}

// The object is parented to the grid, so it is deleted with the grid and stops filtering then.
ColumnWidthMemory::ColumnWidthMemory(QWidget* grid, QHeaderView* header, Naming naming)
    : QObject(grid)
    , m_grid(grid)
    , m_header(header)
    , m_naming(std::move(naming)) {
    grid->installEventFilter(this);
    header->viewport()->installEventFilter(this);
}

QString ColumnWidthMemory::key() const {
    return SettingsKey(m_grid, QStringLiteral("columns"));
}

// The stored map is keyed by m_naming(section). Missing or non-positive widths, hidden sections
// and sections already at their width are left alone. This runs on every Show, so widths saved by
// another window with the same key are picked up the next time the grid is shown.
void ColumnWidthMemory::apply() {
    const QVariantMap widths = LoadSetting(key()).toMap();
    if (widths.isEmpty())
        return;
    for (int section = 0; section < m_header->count(); ++section) {
        const int width = widths.value(m_naming(section)).toInt();
        if (width > 0 && !m_header->isSectionHidden(section) && m_header->sectionSize(section) != width)
            m_header->resizeSection(section, width);
    }
}

bool ColumnWidthMemory::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_grid) {
        if (event->type() == QEvent::Show)
            apply();
        // Events are only observed, never consumed, here and at the end.
        return false;
    }
    // A drag (or double click) on a column's edge: what changed between the
    // press and the release is the user's choice.
    if (event->type() == QEvent::MouseButtonPress) {
        m_pressedSizes.clear();
        for (int section = 0; section < m_header->count(); ++section)
            m_pressedSizes.append(m_header->sectionSize(section));
    } else if (event->type() == QEvent::MouseButtonRelease) {
        // Changed widths are merged into the stored map, so saved widths of hidden columns, or of
        // columns no longer shown, are kept. A section beyond the recorded sizes counts as
        // changed. A release with no recorded press saves every visible width, as after a double
        // click, which arrives as a double-click event rather than a press.
        QVariantMap widths = LoadSetting(key()).toMap();
        bool changed = false;
        for (int section = 0; section < m_header->count(); ++section) {
            const int size = m_header->sectionSize(section);
            if (m_header->isSectionHidden(section) ||
                (section < m_pressedSizes.size() && m_pressedSizes[section] == size))
                continue;
            widths.insert(m_naming(section), size);
            changed = true;
        }
        if (changed)
            SaveSetting(key(), widths);
        m_pressedSizes.clear();
    }
    return false;
}
