#include "dialogs/Forms.h"

#include "support/Failure.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

namespace forms {
namespace {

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

void showBox(QMessageBox::Icon icon, const QString& text)
{
    ScreenCentredBox box(icon, applicationTitle(), text, QMessageBox::Ok);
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
