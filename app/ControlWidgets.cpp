/*
 * Provides a combo box and a button that carry another widget inside their right end, and helpers
 * for error text. Both store the inner widget with its width and place it again on each resize,
 * since no layout manages it. The button also cuts that widget's area out of its own clicks and
 * draws its caption beside it. MakeErrorBox shortens its text through ElideLongRuns.
 */
#include "app/ControlWidgets.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>

namespace orb {

namespace {
constexpr int SwatchSize = 14;
constexpr int RightInset = 2; // keeps an option clear of the button's bevel

QIcon swatch(const QColor &color)
{
    QPixmap pixmap(SwatchSize, SwatchSize);
    pixmap.fill(color);
    return QIcon(pixmap);
}
} // namespace

ColorComboBox::ColorComboBox(QWidget *parent) : QComboBox(parent)
{
    const QStringList names = QColor::colorNames();
    for (const QString &name : names) {
        const QColor color = QColor::fromString(name);
        addItem(swatch(color), name, color);
    }
    setMaxVisibleItems(16);
}

QColor ColorComboBox::Color() const
{
    return currentData().value<QColor>();
}

bool ColorComboBox::SetColor(const QColor &color)
{
    for (int i = 0; i < count(); ++i) {
        // Comparing rgba() includes the alpha, so transparent does not match black. Names that
        // share a colour match at the first: cyan (0, 255, 255) selects "aqua". Without a match
        // the selection stays.
        if (itemData(i).value<QColor>().rgba() == color.rgba()) {
            setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

void ColorComboBox::SetCaptionLabel(QLabel *label, int width)
{
    m_label = label;
    m_labelWidth = width;
    // setParent hides a widget, hence the show() once it is placed.
    label->setParent(this);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    PlaceLabel();
    label->show();
}

void ColorComboBox::resizeEvent(QResizeEvent *event)
{
    QComboBox::resizeEvent(event);
    PlaceLabel();
}

void ColorComboBox::PlaceLabel()
{
    if (!m_label)
        return;
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // right() is the last pixel inside, so + 1 gives the edge. A field from x 3, 100 wide, has
    // right() 102; a label 40 wide then starts at 63.
    m_label->setGeometry(field.right() + 1 - m_labelWidth, 0, m_labelWidth, height());
}

EffectButton::EffectButton(const QString &text, QWidget *parent) : QPushButton(text, parent) {}

void EffectButton::SetRightWidget(QWidget *widget, int width)
{
    m_right = widget;
    m_rightWidth = width;
    widget->setParent(this);
    PlaceRightWidget();
    widget->show();
}

void EffectButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    PlaceRightWidget();
}

void EffectButton::PlaceRightWidget()
{
    if (!m_right)
        return;
    // In a button 200 wide an option of 60 covers x 138 to 197. qMax keeps the height from going
    // negative when the button is under 4 pixels high.
    m_right->setGeometry(width() - RightInset - m_rightWidth, RightInset, m_rightWidth,
                         qMax(0, height() - 2 * RightInset));
}

bool EffectButton::InRightWidget(const QPoint &pos) const
{
    return m_right && m_right->isVisible() && m_right->geometry().contains(pos);
}

bool EffectButton::hitButton(const QPoint &pos) const
{
    // Qt asks this on release as well as on press, so a press begun on the button and let go over
    // the option does not click.
    return QPushButton::hitButton(pos) && !InRightWidget(pos);
}

void EffectButton::mousePressEvent(QMouseEvent *event)
{
    // A press the option left (on a frame, say) ends here: it neither presses
    // the button nor reaches the window behind it.
    if (InRightWidget(event->position().toPoint())) {
        event->accept();
        return;
    }
    QPushButton::mousePressEvent(event);
}

void EffectButton::paintEvent(QPaintEvent *)
{
    // The style draws the bevel; the caption is drawn here, on the left.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    // Cleared so that the style does not draw the text too; caption keeps the copy.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);

    QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    if (m_right)
        area.setRight(width() - RightInset - m_rightWidth - 1);
    painter.drawItemText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, option.palette, isEnabled(),
                         caption, QPalette::ButtonText);
}

QString ElideLongRuns(const QString &text, const QFontMetrics &metrics, int width)
{
    static const QRegularExpression run(QStringLiteral("\\S+"));
    QString out;
    qsizetype done = 0;
    // done marks the end of what has been copied, so the blanks between runs go over unchanged.
    // Text without a run is copied whole by the last append.
    for (auto it = run.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(done, m.capturedStart() - done);
        const QString word = m.captured();
        out += metrics.horizontalAdvance(word) > width ? metrics.elidedText(word, Qt::ElideMiddle, width) : word;
        done = m.capturedEnd();
    }
    out += text.mid(done);
    return out;
}

std::unique_ptr<QMessageBox> MakeErrorBox(QWidget *parent, const QString &title, const QString &text)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, title, QString(), QMessageBox::Ok, parent);
    const QScreen *screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    // A screen 1000 wide gives 500; one 1920 wide is held to 600.
    const int width = std::min(600, screen ? screen->availableGeometry().width() / 2 : 600);
    const QString shown = ElideLongRuns(text, QFontMetrics(box->font()), width);
    // Keeps a path with characters such as < from being taken for markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(shown);
    if (shown != text)
        box->setDetailedText(text);
    return box;
}

} // namespace orb
