/*
 * Holds the photo paths as the rows of a Qt list model. Each change goes through the matching
 * begin and end calls, with m_items altered only between them, so attached views never see a row
 * count that disagrees with the list.
 */
#include "app/PhotoListModel.h"

#include "platform/raster/NativePath.h"

#include <utility>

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
    // The copy shares its data with the caller's list, so the caller's paths stay intact.
    Append(QStringList(paths));
}

void PhotoListModel::Append(QStringList &&paths)
{
    if (paths.isEmpty())
        return;
    const int first = int(m_items.size());
    // Qt wants the last row inclusive: two paths added to three rows give 3 and 4. An empty list
    // would give a last row before the first, hence the early return.
    beginInsertRows(QModelIndex(), first, first + int(paths.size()) - 1);
    m_items.append(std::move(paths)); // moves the strings when paths is not shared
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

QStringList PhotoListModel::TakeItems()
{
    if (m_items.isEmpty())
        return {};
    beginResetModel();
    QStringList items = std::exchange(m_items, QStringList());
    endResetModel();
    return items;
}

} // namespace orb
