#include "dialogs/Forms.h"

#include "support/Failure.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyleOption>
#include <qdrawutil.h>

#include <algorithm>

namespace forms {
namespace {

constexpr int MinimumBoxWidth = 200;
constexpr int TitleBarAllowance = 150;

// A message box that stands in the middle of the screen rather than over
// whichever window happens to be active.
class ScreenCentredBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event); // fixes the box's final size
        centreOnScreen(this);
    }
};

class CentreOnFirstShow : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            centreOnScreen(static_cast<QWidget*>(watched));
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

class EscapeDoesNothing : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        return key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
    }
};

// The group box as the layout draws it: the frame's top line through the
// middle of the caption, the caption inset from the left corner, and the
// line broken behind the caption.
class GroupBoxStyle : public QProxyStyle {
public:
    static constexpr int CaptionInset = 8;
    static constexpr int CaptionGap = 2;

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override
    {
        QRect rect = QProxyStyle::subControlRect(control, option, sub, widget);
        if (control != CC_GroupBox)
            return rect;
        const QRect caption = QProxyStyle::subControlRect(CC_GroupBox, option, SC_GroupBoxLabel, widget);
        if (sub == SC_GroupBoxLabel)
            return caption.translated(option->rect.left() + CaptionInset - caption.left(), option->rect.top() - caption.top());
        if (sub == SC_GroupBoxFrame)
            rect.setTop(option->rect.top() + caption.height() / 2);
        return rect;
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
        if (control != CC_GroupBox || box == nullptr || !(box->subControls & SC_GroupBoxFrame)) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        painter->save();
        QRegion outsideCaption(box->rect);
        if (!box->text.isEmpty())
            outsideCaption -= subControlRect(CC_GroupBox, box, SC_GroupBoxLabel, widget)
                                  .adjusted(-CaptionGap, 0, CaptionGap, 0);
        painter->setClipRegion(outsideCaption);
        // The etched line of the layout; the base style's own frame primitive
        // would move it down again, below the caption.
        qDrawShadeRect(painter, subControlRect(CC_GroupBox, box, SC_GroupBoxFrame, widget), box->palette, true, 1, 0);
        painter->restore();

        QStyleOptionGroupBox caption = *box;
        caption.subControls &= ~SC_GroupBoxFrame;
        QProxyStyle::drawComplexControl(control, &caption, painter, widget);
    }
};

// One style for every group box, owned by the application so that it
// outlives every window.
QStyle* groupBoxStyle()
{
    QCoreApplication* application = QCoreApplication::instance();
    auto* style = application->findChild<GroupBoxStyle*>(QString(), Qt::FindDirectChildrenOnly);
    if (style == nullptr) {
        style = new GroupBoxStyle;
        style->setParent(application);
    }
    return style;
}

// Keyboard focus is drawn only in a window marked as having had a focus
// change from the keyboard; Qt clears the mark on a click. Marked for good:
// the focus shows from the start and after the mouse.
void drawFocusAlways(QWidget* window)
{
    window->setAttribute(Qt::WA_KeyboardFocusChange);
    QObject::connect(qApp, &QApplication::focusChanged, window, [window](QWidget*, QWidget* now) {
        if (now != nullptr && now->window() == window)
            window->setAttribute(Qt::WA_KeyboardFocusChange);
    });
}

void showBox(QMessageBox::Icon icon, const QString& text)
{
    ScreenCentredBox box(icon, applicationTitle(), text, QMessageBox::Ok);
    fitBox(box);
    box.exec();
}

} // namespace

QString applicationTitle(const QString& executablePath)
{
    const QString name = QFileInfo(executablePath).fileName();
    const QString stem = name.left(name.indexOf(u'.'));
    return stem.left(1) + stem.mid(1).toLower();
}

QString applicationTitle() { return applicationTitle(QCoreApplication::applicationFilePath()); }

QFont formFont()
{
    // Substitutes are narrowed to about the width of the designed font, so
    // that every caption still fits its fixed-size label at 11 pixels.
    struct Candidate {
        const char* family;
        int stretch;
    };
    static const Candidate candidates[] = {
        {"MS Sans Serif", 100}, {"Liberation Sans", 92}, {"Arial", 92}, {"DejaVu Sans Condensed", 90}, {"DejaVu Sans", 80},
    };
    const QStringList installed = QFontDatabase::families();
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStretch(85);
    for (const Candidate& candidate : candidates) {
        if (installed.contains(candidate.family)) {
            font = QFont(candidate.family);
            font.setStretch(candidate.stretch);
            break;
        }
    }
    font.setPixelSize(11);
    return font;
}

void setUpForm(QWidget* form, const QString& caption, int width, int height, QPalette::ColorRole background)
{
    form->setWindowTitle(caption);
    form->setWindowFlags((form->windowFlags() & Qt::WindowType_Mask) | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                         | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    form->setFixedSize(width, height);
    form->setFont(formFont());
    QPalette palette = form->palette();
    palette.setColor(QPalette::Window, palette.color(background));
    form->setPalette(palette);
    form->setAutoFillBackground(true);
    drawFocusAlways(form);
}

void ignoreEscape(QDialog* dialog) { dialog->installEventFilter(new EscapeDoesNothing(dialog)); }

QGroupBox* makeGroupBox(QWidget* parent, const QString& caption, const QRect& geometry)
{
    auto* box = new QGroupBox(caption, parent);
    box->setStyle(groupBoxStyle());
    box->setGeometry(geometry);
    return box;
}

void fitBox(QMessageBox& box)
{
    // The title bar's font is the window manager's: allow for a bold font a
    // little larger than ours, and for an icon and three buttons beside it.
    QFont titleFont = box.font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle());
    const int width = std::max(MinimumBoxWidth, titleWidth + TitleBarAllowance);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
    if (auto* label = box.findChild<QLabel*>("qt_msgbox_label"))
        label->setAlignment(Qt::AlignCenter);
}

void centreOnScreen(QWidget* window)
{
    const QScreen* screen = window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    // move() places the frame; its size is known once the window is shown.
    const QSize frame = window->frameGeometry().size();
    window->move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
}

void centreWhenFirstShown(QWidget* window) { window->installEventFilter(new CentreOnFirstShow(window)); }

QLabel* makeLabel(QWidget* parent, const QString& text, const QRect& geometry, std::optional<QColor> colour,
                  Sizing sizing, Qt::Alignment alignment)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(alignment);
    if (colour) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, *colour);
        label->setPalette(palette);
    }
    if (sizing == Sizing::ToText) {
        // These labels stand just left of the box they name: keeping the
        // designed right edge keeps the gap when the font is wider.
        label->adjustSize();
        label->move(geometry.left() + geometry.width() - label->width(), geometry.top());
    } else {
        label->setGeometry(geometry);
    }
    return label;
}

QPushButton* makeButton(QWidget* parent, const QString& text, const QRect& geometry)
{
    auto* button = new QPushButton(text, parent);
    // An auto-default button takes Enter while it has the focus, in a
    // dialog (where it is the default meanwhile) and in a plain window.
    button->setAutoDefault(true);
    button->setGeometry(geometry);
    return button;
}

QLineEdit* makeEdit(QWidget* parent, const QString& text, const QRect& geometry)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setGeometry(geometry);
    return edit;
}

void showMessage(const QString& text) { showBox(QMessageBox::NoIcon, text); }

void showError(const std::string& message) { showBox(QMessageBox::Critical, QString::fromStdString(withFullStop(message))); }

void runGuarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        showError(error.what());
    } catch (...) {
        showError("An error of unknown kind ended the action");
    }
}

} // namespace forms
