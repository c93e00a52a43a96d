#pragma once
// The positions window: lists the positions and adds, changes and deletes them.

#include "widgets/datagridcolumn.h"

#include <QDialog>
#include <QVector>

class DataGrid;
class QPushButton;
class TPagedQuery;

class PositionWindow final : public QDialog {
    Q_OBJECT
public:
    PositionWindow();

    bool loadPositions();
    void addPosition();
    void editPosition();
    void deletePosition();

    DataGrid* positionGrid;
    TPagedQuery* positions;
    QPushButton* addButton;
    QPushButton* editButton;
    QPushButton* deleteButton;
    QPushButton* closeButton;
};

// The columns of every positions grid: ID (hidden), FuncCode "职位编码", FuncName "职位名称".
QVector<DataGridColumn> PositionColumns();

// Opens the positions list; false (without a message) when it cannot be read.
bool ShowPositionWindow();
