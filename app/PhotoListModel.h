#pragma once
// The items of a photo list as a Qt model: one row per full path, shown as
// DisplayPath gives it (a name that is not UTF-8 stays readable).
//
// Every change is one batch (one insert or one reset), so a view showing the
// model updates once per batch and not once per item. Views should set
// uniformItemSizes, which keeps a list of 100,000 paths cheap to lay out.
#include <QAbstractListModel>
#include <QStringList>

namespace orb {

class PhotoListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit PhotoListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const QStringList &Items() const { return m_items; }
    int Count() const { return int(m_items.size()); }

    // Appends the paths at the end, as one batch.
    void Append(const QStringList &paths);
    void Append(QStringList &&paths);
    // Replaces the whole content, as one batch.
    void SetItems(const QStringList &paths);
    void Clear();
    // Empties the list, as one batch, and gives its items to the caller.
    QStringList TakeItems();

private:
    QStringList m_items;
};

} // namespace orb
