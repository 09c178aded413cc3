#include "app/PhotoListModel.h"

#include "platform/raster/NativePath.h"

namespace orb {

PhotoListModel::PhotoListModel(QObject *parent) : QAbstractListModel(parent) {}

int PhotoListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant PhotoListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    // Shown readably; Items() keeps the exact paths.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return DisplayPath(m_items.at(index.row()));
    return {};
}

void PhotoListModel::Append(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    const int first = int(m_items.size());
    beginInsertRows(QModelIndex(), first, first + int(paths.size()) - 1);
    m_items.append(paths);
    endInsertRows();
}

void PhotoListModel::SetItems(const QStringList &paths)
{
    beginResetModel();
    m_items = paths;
    endResetModel();
}

void PhotoListModel::Clear()
{
    if (m_items.isEmpty())
        return;
    beginResetModel();
    m_items.clear();
    endResetModel();
}

} // namespace orb
