#pragma once
// Small widgets of the control window: the named-colour drop-down with a
// caption inside its right end, a push button whose caption sits on the left
// and that can carry an option widget inside its right end, and a check box
// that takes presses anywhere in its box (such an option); and the message box
// for errors, kept within the screen.
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QPushButton>

#include <memory>

class QFontMetrics;
class QLabel;
class QMessageBox;

namespace orb {

class ColorComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ColorComboBox(QWidget *parent = nullptr);

    // The colour of the current entry (invalid when nothing is selected).
    QColor Color() const;
    // Selects the first entry of exactly this colour; false if there is none.
    bool SetColor(const QColor &color);

    // Puts label inside the right end of the box, width pixels wide, just left of
    // the drop-down arrow; clicks go through it to the box.
    void SetCaptionLabel(QLabel *label, int width);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void PlaceLabel();
    QLabel *m_label = nullptr;
    int m_labelWidth = 0;
};

class EffectButton : public QPushButton {
    Q_OBJECT
public:
    explicit EffectButton(const QString &text, QWidget *parent = nullptr);

    // Makes widget a child of the button, laid inside its right end, width
    // pixels wide; the caption keeps clear of it. The widget's whole box
    // belongs to it: a press there that the widget leaves does not press the
    // button and goes no further.
    void SetRightWidget(QWidget *widget, int width);
    QWidget *RightWidget() const { return m_right; }

protected:
    bool hitButton(const QPoint &pos) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool InRightWidget(const QPoint &pos) const;
    void PlaceRightWidget();
    QWidget *m_right = nullptr;
    int m_rightWidth = 0;
};

// A check box that takes a press anywhere in its box, not only on its tick and
// text; as an option inside an EffectButton its whole box is its own.
class OptionCheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

protected:
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};

// `text` with every run of non-blank characters wider than `width` pixels (a
// long path) elided in its middle to that width; blanks and line breaks stay.
QString ElideLongRuns(const QString &text, const QFontMetrics &metrics, int width);

// A message box for an error that stopped an operation, kept within the
// screen of `parent`: long runs of the text are elided (ElideLongRuns, to half
// the screen's width at most), and then the whole text is under "Show
// Details...".
std::unique_ptr<QMessageBox> MakeErrorBox(QWidget *parent, const QString &title, const QString &text);

} // namespace orb
