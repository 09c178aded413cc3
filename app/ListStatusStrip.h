#pragma once
// A line of text along the bottom edge of a list view (a folder scan and how
// far it has got, then what it found). The list makes room for it below its
// rows, so it hides none of them, not even the last one scrolled into view;
// the list itself keeps its place and size: showing and hiding the strip
// moves no control. A text too long for one line takes two. It may carry a
// tool tip.
#include <QLabel>
#include <QListView>
#include <QPointer>

namespace orb {

// A list view that can keep room below its rows for a ListStatusStrip.
class StripListView : public QListView {
    Q_OBJECT
public:
    using QListView::QListView;
    // Room of this height between the rows and the list's bottom edge (0:
    // none).
    void SetBottomRoom(int height) { setViewportMargins(0, 0, 0, height); }
    int BottomRoom() const { return viewportMargins().bottom(); }
};

class ListStatusStrip : public QLabel {
    Q_OBJECT
public:
    explicit ListStatusStrip(StripListView *list);

    // Shows text at the list's bottom edge.
    void ShowText(const QString &text);
    // Hides the strip and its tool tip; the list's rows take its room again.
    void Clear();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Place();
    QPointer<StripListView> m_list;
    // The list's viewport, under which the strip lies. (The list itself is not
    // asked during its destruction, when its viewport may still send events.)
    QPointer<QWidget> m_rows;
    bool m_placing = false; // making room moves the viewport, which places again
};

} // namespace orb
