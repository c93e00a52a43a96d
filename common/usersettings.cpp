#include "common/usersettings.h"

#include <QEvent>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QSettings>
#include <QStringList>
#include <QWidget>
#include <initializer_list>
#include <utility>

namespace {

// The windows whose names, or whose widgets' names, changed since settings
// were first kept: the window's old and present name, and its widgets' old
// and present names (a key holds the names from the window down to the widget).
struct RenamedWindow {
    const char* oldName;
    const char* newName;
    std::initializer_list<std::pair<const char*, const char*>> widgets;
};
const RenamedWindow RenamedWindows[] = {
    {"frmMain", "mainWindow", {}},
    {"frmHelp", "helpWindow", {}},
    {"frmPreview", "printPreviewWindow", {}},
    {"frmSelectClass", "classPickerDialog", {{"Tree", "departmentTree"}}},
    {"frmCustCount",
     "statisticsWindow",
     {{"PageControl1", "pages"},
      {"Grid", "baseGrid"},
      {"GridCalc", "allocationGrid"},
      {"RowTotals", "rowTotalsGrid"},
      {"ColTotals", "columnTotalsGrid"},
      {"tabInsight", "insightTabs"},
      {"ReconcileView", "reconciliationView"},
      {"GridReconcile", "reconciliationGrid"}}},
    {"frmBillQuery", "expenseQueryWindow", {{"DBGridEh1", "expenseGrid"}}},
    {"frmBillInput", "expenseEntryDialog", {}},
    {"frmFormulaDgn",
     "formulaDesignWindow",
     {{"DBGridEh1", "positionGrid"}, {"Tree", "categoryTree"}, {"GroupF", "formulaGroup"}}},
    {"frmFormulaEdit", "formulaEditorDialog", {}},
    {"frmMoneyCount",
     "amountPickerDialog",
     {{"TreeView1", "departmentEmployeeTree"}, {"Tree", "categoryTree"}}},
    {"frmEmployeeCount",
     "headcountPickerDialog",
     {{"Tree", "departmentTree"}, {"DBGridEh1", "positionGrid"}}},
    {"frmCustDef", "categoryWindow", {{"Tree", "categoryTree"}}},
    {"frmEmployee", "departmentEmployeeWindow", {{"Tree", "departmentTree"}, {"DBGridEh1", "employeeGrid"}}},
    {"frmEmployeeEdit", "employeeDialog", {}},
    {"frmFunc", "positionWindow", {{"DBGridEh1", "positionGrid"}}},
    {"frmFuncEdit", "positionDialog", {}},
};

// The key under the present names, or an empty text when nothing in it was renamed.
QString RenamedKey(const QString& key) {
    QStringList names = key.split(u'/');
    for (const RenamedWindow& window : RenamedWindows) {
        if (names.size() < 2 || names.front() != QLatin1String(window.oldName))
            continue;
        names.front() = QString::fromLatin1(window.newName);
        // The last name is the value's own ("geometry", "columns").
        for (qsizetype i = 1; i + 1 < names.size(); ++i) {
            for (const auto& [oldName, newName] : window.widgets) {
                if (names[i] == QLatin1String(oldName)) {
                    names[i] = QString::fromLatin1(newName);
                    break;
                }
            }
        }
        return names.join(u'/');
    }
    return QString();
}

// The version of the settings' keys: 2 since the windows and widgets carry
// the names they have now.
const QString KeysVersion = QStringLiteral("settingsKeysVersion");
constexpr int CurrentKeysVersion = 2;

QSettings Store() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Brimsoll"),
                     QStringLiteral("Brimsoll"));
}

} // namespace

void MoveRenamedSettings() {
    QSettings store = Store();
    if (store.value(KeysVersion).toInt() >= CurrentKeysVersion)
        return;
    for (const QString& key : store.allKeys()) {
        const QString moved = RenamedKey(key);
        if (moved.isEmpty())
            continue;
        if (!store.contains(moved))
            store.setValue(moved, store.value(key));
        store.remove(key);
    }
    store.setValue(KeysVersion, CurrentKeysVersion);
}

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
        return false;
    }
    // A drag (or double click) on a column's edge: what changed between the
    // press and the release is the user's choice.
    if (event->type() == QEvent::MouseButtonPress) {
        m_pressedSizes.clear();
        for (int section = 0; section < m_header->count(); ++section)
            m_pressedSizes.append(m_header->sectionSize(section));
    } else if (event->type() == QEvent::MouseButtonRelease) {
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
