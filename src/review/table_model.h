#pragma once
// The rows of a review window's table: texts only, either read once into one flat vector or taken on demand from
// rows the window holds itself, so that a table of years of records fills at once, holds each text once and scrolls
// without any work per row.

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TableModel : public QAbstractTableModel
{
    Q_OBJECT

  public:
    struct Column {
        QString heading;
        Qt::Alignment alignment = Qt::AlignCenter;
    };

    explicit TableModel(QList<Column> columns, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

    // Replaces every row; `cells` holds the rows one after the other, columnCount() texts each.
    void setRows(std::vector<QString> cells);
    // Replaces every row with `count` rows whose texts `text` gives (row, column) when they are shown. What `text`
    // reads must hold those rows until the next setRows, setSource or clear. Such rows cannot be removed one by one.
    using CellText = std::function<QString(int row, int column)>;
    void setSource(int count, CellText text);
    void clear();
    QString cell(int row, int column) const;

  private:
    QList<Column> m_columns;
    std::vector<QString> m_cells;
    int m_sourceCount = 0;
    CellText m_source;
};
