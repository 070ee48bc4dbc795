// What the harness's windows share: the form font and frame, control
// helpers, the two message boxes and the guard that shows a handler's
// failure in the error box.
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>
#include <string>

class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QWidget;

namespace forms {

inline const QColor Purple{128, 0, 128};
inline const QColor Green{0, 128, 0};
inline const QColor Blue{0, 0, 255};

// The title of every box: the executable's file name without its directory,
// cut at its first ".", the first character as it is and the rest in lower
// case ("/usr/bin/TEST.bin" gives "Test").
QString applicationTitle(const QString& executablePath);
QString applicationTitle();

// "MS Sans Serif" at 11 pixels, or the closest common sans font installed.
QFont formFont();

// A fixed dialog frame with only a close box, the given client size, the
// form font and the colour of the palette role `background` behind the
// controls. Keyboard focus is drawn from the start, as after a Tab.
void setUpForm(QWidget* form, const QString& caption, int width, int height, QPalette::ColorRole background);

// Escape does nothing in `dialog`: it closes only through its own buttons
// or the close box, so that one key cannot lose what was typed.
void ignoreEscape(QDialog* dialog);

// A group box with its caption on the frame's top line, inset from the
// corner, and the line broken behind the caption.
QGroupBox* makeGroupBox(QWidget* parent, const QString& caption, const QRect& geometry);

// Moves a top-level widget to the middle of its screen.
void centreOnScreen(QWidget* window);
// Centres it on the screen when it is shown for the first time.
void centreWhenFirstShown(QWidget* window);

enum class Sizing { Fixed, ToText };

// A label at `geometry` in `parent`, top-left aligned unless `alignment`
// says otherwise. A label sized to its text keeps the designed top and
// right edge: with the designed font that is also the designed left.
QLabel* makeLabel(QWidget* parent, const QString& text, const QRect& geometry,
                  std::optional<QColor> colour = std::nullopt, Sizing sizing = Sizing::Fixed,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop);
// A button that Enter presses as well as Space when it has the focus.
QPushButton* makeButton(QWidget* parent, const QString& text, const QRect& geometry);
QLineEdit* makeEdit(QWidget* parent, const QString& text, const QRect& geometry);

// Makes a box wide enough for a window manager to show its whole title
// beside its title-bar buttons, and centres its text.
void fitBox(QMessageBox& box);

// The plain message box: the text, no icon, one OK button, centred on the
// screen; returns when it is closed.
void showMessage(const QString& text);
// The error box: the message with its full stop, the stop icon, one OK button.
void showError(const std::string& message);

// Runs one event handler; a failure that leaves it (after its own clean-up)
// is shown in the error box, and the window goes on.
void runGuarded(const std::function<void()>& handler);

// Connects a button's click to a handler of `form`, run under runGuarded.
template <class Button, class Form>
void onClick(Button* button, Form* form, void (Form::*handler)())
{
    QObject::connect(button, &Button::clicked, form, [form, handler] { runGuarded([&] { (form->*handler)(); }); });
}

} // namespace forms
