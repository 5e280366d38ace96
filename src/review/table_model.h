#pragma once
// The rows of a review window's table: texts only, read once into one flat vector, so that a table of years of
// records fills at once and scrolls without any work per row.

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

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
    void clear();
    QString cell(int row, int column) const;

  private:
    QList<Column> m_columns;
    std::vector<QString> m_cells;
};
