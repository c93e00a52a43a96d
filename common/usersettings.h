#pragma once
// What the program remembers for each user between sessions: where the child
// windows stood and how large they were, the widths of grid columns, the last
// choices of a window, the expanded nodes of the trees. One settings file per
// user; every key begins with the name of the window it belongs to.

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>

class QHeaderView;
class QWidget;

// The key of a value kept for a widget: the object names from its window down
// to the widget, then name ("statisticsWindow/pages/baseGrid/columns").
QString SettingsKey(const QWidget* widget, const QString& name);

// Moves what an earlier version kept under the old names of windows and
// widgets to their present names (once; called at start-up).
void MoveRenamedSettings();

QVariant LoadSetting(const QString& key, const QVariant& fallback = QVariant());
void SaveSetting(const QString& key, const QVariant& value);

// Remembers the widths the user gives a grid's columns with the mouse, by
// column name, and gives them back when the grid is shown again (also in a
// later session) or when apply() is called after the grid laid its columns out.
class ColumnWidthMemory : public QObject {
public:
    using Naming = std::function<QString(int section)>;
    ColumnWidthMemory(QWidget* grid, QHeaderView* header, Naming naming);

    void apply();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString key() const;

    QWidget* m_grid;
    QHeaderView* m_header;
    Naming m_naming;
    QList<int> m_pressedSizes;
};
