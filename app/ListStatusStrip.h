#pragma once
// A line of text laid over the bottom edge of a list view's visible rows, for
// as long as something is under way (a folder scan and how far it has got).
// It belongs to no layout: showing and hiding it moves no control, and it lets
// every press through to the list below.
#include <QLabel>
#include <QPointer>

class QAbstractScrollArea;

namespace orb {

class ListStatusStrip : public QLabel {
    Q_OBJECT
public:
    explicit ListStatusStrip(QAbstractScrollArea *list);

    // Shows text over the list's bottom edge.
    void ShowText(const QString &text);
    // Hides the strip; the list shows all its rows again.
    void Clear();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Place();
    // The list's viewport, over whose bottom edge the strip lies. (The list
    // itself is not asked during its destruction, when its viewport may still
    // send events.)
    QPointer<QWidget> m_rows;
};

} // namespace orb
