/*
 * Turns either a TDataSet or a TPagedQuery into table rows; only one source is attached at a time,
 * because both setters detach the previous one first. The source's signals reach dataSetReset,
 * dataSetRowRemoved, dataSetRowWritten or listCounted, which change m_rows inside the matching
 * begin/end calls and then recompute the footer texts. m_fields maps each column to the source's
 * field number and is rebuilt by resolveFields whenever the columns or the source change. cellText
 * uses that map to read a value and pass it through ColumnText. During sort, m_sorting stays set
 * so that a reset arriving within the sort call keeps the sort column and order just chosen.
 */
#include "widgets/datagridmodel.h"

#include "data/dataset.h"
#include "data/pagedquery.h"

#include <QBrush>

namespace {
// The mark shown in the vertical header of m_indicatorRow; every other row header is empty text.
const QString IndicatorMark = QStringLiteral("\u25B6");
} // namespace

DataGridModel::DataGridModel(QObject* parent)
    : QAbstractTableModel(parent) {}

// Drops every connection from the old source to this model, so a replaced dataset or list no
// longer drives the handlers. Clearing both pointers is why setting a dataset removes a paged list
// set earlier, and the reverse.
void DataGridModel::detach() {
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    if (m_paged)
        disconnect(m_paged, nullptr, this, nullptr);
    m_dataSet = nullptr;
    m_paged = nullptr;
}

void DataGridModel::setPagedQuery(TPagedQuery* list) {
    detach();
    m_paged = list;
    if (list) {
        connect(list, &TPagedQuery::reset, this, &DataGridModel::dataSetReset);
        connect(list, &TPagedQuery::countArrived, this, &DataGridModel::listCounted);
        // Deleting the list resets the model. QPointer reads null for a deleted object, so the
        // reset then finds no source.
        connect(list, &QObject::destroyed, this, &DataGridModel::dataSetReset);
    }
    // Runs even when list is null, bringing row count, field numbers and footers to the new
    // source, or to zero rows with none.
    dataSetReset();
}

int DataGridModel::recNo() const {
    // At most one of m_paged and m_dataSet is set after detach, so the order of these tests only
    // picks the live one; the result is 0 with no source.
    if (m_paged)
        return m_paged->recNo();
    return m_dataSet ? m_dataSet->recNo() : 0;
}

void DataGridModel::setRecNo(int row) {
    if (m_paged)
        m_paged->setRecNo(row);
    else if (m_dataSet)
        m_dataSet->setRecNo(row);
}

bool DataGridModel::browsing() const {
    if (m_paged)
        return m_paged->active();
    // Any dataset state other than Browse gives false, which also makes canSort false while a row
    // is edited.
    return m_dataSet && m_dataSet->state() == TDataSet::State::Browse;
}

void DataGridModel::setDataSet(TDataSet* dataSet) {
    detach();
    m_dataSet = dataSet;
    if (dataSet) {
        connect(dataSet, &TDataSet::reset, this, &DataGridModel::dataSetReset);
        connect(dataSet, &TDataSet::rowRemoved, this, &DataGridModel::dataSetRowRemoved);
        connect(dataSet, &TDataSet::rowWritten, this, &DataGridModel::dataSetRowWritten);
        connect(dataSet, &QObject::destroyed, this, &DataGridModel::dataSetReset);
    }
    dataSetReset();
}

void DataGridModel::setColumns(const QVector<DataGridColumn>& columns) {
    beginResetModel();
    m_columns = columns;
    // Field numbers are rebuilt inside the reset bracket, so views never meet columns without
    // them; footers follow after endResetModel.
    resolveFields();
    endResetModel();
    updateFooters();
}

QString DataGridModel::cellText(int row, int column) const {
    // Bounds use m_rows, the count the views were told, not the source's current count.
    if ((!m_dataSet && !m_paged) || row < 0 || row >= m_rows || column < 0 || column >= m_columns.size())
        return QString();
    const int field = m_fields[column];
    // A column whose field the source lacks still goes through ColumnText with a null value, so it
    // shows what its key list or format gives for NULL.
    if (field < 0)
        return ColumnText(m_columns[column], QVariant());
    if (!m_paged)
        return ColumnText(m_columns[column], m_dataSet->valueAt(row, field));
    // Reading a paged row may fetch a page and throw EDatabaseError.
    try {
        return ColumnText(m_columns[column], m_paged->valueAt(row, field));
    } catch (const EDatabaseError&) {
        // A page that cannot be read now shows empty; it is read again when shown again.
        return QString();
    }
}

void DataGridModel::setRowLooks(DataGridRowLooks looks) {
    m_rowLooks = std::move(looks);
    // index(m_rows - 1, ...) needs at least one row and one column, hence the guard.
    if (m_rows > 0 && !m_columns.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1),
                           {Qt::ForegroundRole, Qt::ToolTipRole});
}

void DataGridModel::setIndicatorRow(int row) {
    if (row == m_indicatorRow)
        return;
    const int previous = m_indicatorRow;
    m_indicatorRow = row;
    // Both the row losing the mark and the row gaining it are repainted; rows outside the known
    // count get no signal.
    if (previous >= 0 && previous < m_rows)
        Q_EMIT headerDataChanged(Qt::Vertical, previous, previous);
    if (row >= 0 && row < m_rows)
        Q_EMIT headerDataChanged(Qt::Vertical, row, row);
}

bool DataGridModel::canSort(int column) const {
    // m_fields has one entry per column (see resolveFields), so the index is valid once column is
    // in range.
    return browsing() && column >= 0 && column < m_columns.size() && m_fields[column] >= 0;
}

int DataGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int DataGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DataGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return cellText(index.row(), index.column());
    case Qt::TextAlignmentRole:
        // QVector::value returns a default column past the end, so an out-of-range column gets
        // left, vertically centred alignment.
        return int(m_columns.value(index.column()).alignment);
    case Qt::ForegroundRole:
    case Qt::ToolTipRole: {
        if (!m_rowLooks || index.row() >= m_rows)
            return QVariant();
        const DataGridRowLook look = m_rowLooks(index.row());
        if (role == Qt::ForegroundRole)
            return look.foreground.isValid() ? QVariant(QBrush(look.foreground)) : QVariant();
        return look.toolTip.isEmpty() ? QVariant() : QVariant(look.toolTip);
    }
    default:
        return QVariant();
    }
}

QVariant DataGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return m_columns.value(section).title;
    return section == m_indicatorRow ? IndicatorMark : QString();
}

Qt::ItemFlags DataGridModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void DataGridModel::sort(int column, Qt::SortOrder order) {
    if (!canSort(column))
        return;
    // Cleared again before rethrowing, because a flag left set would stop every later reset from
    // clearing the sort column.
    m_sorting = true;
    m_sortColumn = column;
    m_sortOrder = order;
    try {
        if (m_paged)
            m_paged->sort(m_columns[column].fieldName, order == Qt::DescendingOrder);
        else
            m_dataSet->sort(m_columns[column].fieldName, order == Qt::DescendingOrder);
    } catch (...) {
        m_sorting = false;
        throw;
    }
    m_sorting = false;
}

void DataGridModel::dataSetReset() {
    beginResetModel();
    resolveFields();
    // For a paged list this is the count known so far; listCounted adds the rest when the count
    // arrives.
    m_rows = m_paged ? m_paged->knownCount() : m_dataSet ? m_dataSet->recordCount() : 0;
    m_indicatorRow = -1;
    if (m_paged && !m_sorting) {
        // A paged list keeps its order when it is read again.
        m_sortColumn = -1;
        // Matching ignores case, and the loop goes on after a match, so with two columns on the
        // same field the later one is taken; e.g. sortedField "Name" matches a column on "name".
        for (int c = 0; c < m_columns.size() && !m_paged->sortedField().isEmpty(); ++c)
            if (m_columns[c].fieldName.compare(m_paged->sortedField(), Qt::CaseInsensitive) == 0)
                m_sortColumn = c;
        m_sortOrder = m_paged->orderDescending() ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else if (!m_sorting) {
        m_sortColumn = -1;
    }
    endResetModel();
    updateFooters();
}

void DataGridModel::dataSetRowRemoved(int row) {
    // The removal is applied row by row only if the dataset now has exactly one row fewer. E.g.
    // m_rows 10, row 3, recordCount 9 removes row 3; recordCount 8 resets the whole model.
    if (row < 0 || row >= m_rows || m_dataSet->recordCount() != m_rows - 1) {
        dataSetReset();
        return;
    }
    if (m_indicatorRow == row)
        m_indicatorRow = -1;
    beginRemoveRows(QModelIndex(), row, row);
    --m_rows;
    endRemoveRows();
    updateFooters();
}

void DataGridModel::dataSetRowWritten(int row) {
    const int rows = m_dataSet->recordCount();
    // E.g. m_rows 5: row 5 with recordCount 6 inserts a sixth row; row 2 with recordCount 5
    // repaints row 2; anything else resets.
    if (row == m_rows && rows == m_rows + 1) { // an appended row
        beginInsertRows(QModelIndex(), row, row);
        ++m_rows;
        endInsertRows();
    } else if (row >= 0 && row < m_rows && rows == m_rows) {
        Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
    } else {
        dataSetReset();
        return;
    }
    updateFooters();
}

// The list's count has arrived: its rows past the first page come into the view.
void DataGridModel::listCounted() {
    // The known count may grow or shrink. E.g. 50 rows shown and 230 counted inserts rows 50..229.
    const int rows = m_paged->knownCount();
    if (rows > m_rows) {
        beginInsertRows(QModelIndex(), m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    } else if (rows < m_rows) {
        beginRemoveRows(QModelIndex(), rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    }
    updateFooters();
}

void DataGridModel::resolveFields() {
    // Exactly one entry per column, each -1 while no source is attached.
    m_fields.clear();
    for (const DataGridColumn& column : std::as_const(m_columns))
        m_fields.append(m_paged     ? m_paged->fieldIndex(column.fieldName)
                        : m_dataSet ? m_dataSet->fieldIndex(column.fieldName)
                                    : -1);
}

// Footer texts are computed once here and stored; footerText only reads them, and footersChanged
// follows every rebuild.
void DataGridModel::updateFooters() {
    m_footers.clear();
    for (const DataGridColumn& column : std::as_const(m_columns))
        m_footers.append(m_paged ? FooterText(column, m_paged.data()) : FooterText(column, m_dataSet.data()));
    Q_EMIT footersChanged();
}
