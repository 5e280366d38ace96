/*
 * Answers a view's questions about its rows from one of two stores: a flat vector of texts, row
 * after row, or a function asked for a text when it is needed. Whether that function is set
 * decides which store counts. setRows and setSource each empty the other store inside a model
 * reset, so that views drop their old indexes before asking again. data reads through cell, which
 * picks the store, and rowCount supplies the bound that cell and removeRows check against.
 */
#include "review/table_model.h"

TableModel::TableModel(QList<Column> columns, QObject *parent)
    : QAbstractTableModel(parent)
    , m_columns(std::move(columns))
{
}

int TableModel::rowCount(const QModelIndex &parent) const
{
    // Cells have no children, and without columns the division below would be by zero.
    if (parent.isValid() || m_columns.isEmpty()) {
        return 0;
    }
    if (m_source) {
        return m_sourceCount;
    }
    return int(m_cells.size() / size_t(m_columns.size()));
}

int TableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TableModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return cell(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(m_columns.at(index.column()).alignment | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size()) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (role) {
    case Qt::DisplayRole:
        return m_columns.at(section).heading;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(m_columns.at(section).alignment | Qt::AlignVCenter);
    default:
        return {};
    }
}

bool TableModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (m_source || parent.isValid() || row < 0 || count <= 0 || row + count > rowCount()) {
        return false;
    }
    const auto width = qsizetype(m_columns.size());
    // The announced range includes its last row: row 2, count 3 announces 2 to 4 and, with 4
    // columns, erases texts 8 to 19.
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    m_cells.erase(m_cells.begin() + row * width, m_cells.begin() + (row + count) * width);
    endRemoveRows();
    return true;
}

void TableModel::setRows(std::vector<QString> cells)
{
    beginResetModel();
    m_source = nullptr;
    m_sourceCount = 0;
    m_cells = std::move(cells);
    // A partial last row cannot be shown; it is never made by the windows, but keep the count exact.
    if (!m_columns.isEmpty()) {
        // With 3 columns, 8 texts are cut to 6, two whole rows.
        m_cells.resize(m_cells.size() - m_cells.size() % size_t(m_columns.size()));
    }
    endResetModel();
}

void TableModel::setSource(int count, CellText text)
{
    beginResetModel();
    m_cells.clear();
    m_cells.shrink_to_fit();
    // Tested before the move below empties `text`; a null function gives no rows, whatever `count`
    // says.
    m_sourceCount = text ? qMax(count, 0) : 0;
    m_source = std::move(text);
    endResetModel();
}

void TableModel::clear()
{
    setRows({});
}

QString TableModel::cell(int row, int column) const
{
    if (row < 0 || column < 0 || column >= m_columns.size() || row >= rowCount()) {
        return {};
    }
    if (m_source) {
        return m_source(row, column);
    }
    // With 3 columns, row 2, column 1 is text 7.
    return m_cells[size_t(row) * size_t(m_columns.size()) + size_t(column)];
}
