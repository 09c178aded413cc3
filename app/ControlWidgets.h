#pragma once
// Small widgets of the control window: the named-colour drop-down with a
// caption inside its right end, and a push button whose caption sits on the
// left and that can carry an option widget inside its right end.
#include <QColor>
#include <QComboBox>
#include <QPushButton>

class QLabel;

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
    QLabel *CaptionLabel() const { return m_label; }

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
    // pixels wide; the caption keeps clear of it.
    void SetRightWidget(QWidget *widget, int width);
    QWidget *RightWidget() const { return m_right; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void PlaceRightWidget();
    QWidget *m_right = nullptr;
    int m_rightWidth = 0;
};

} // namespace orb
