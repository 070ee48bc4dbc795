/*
 * Builds a dialog of six input fields and a result field around one bound library routine. The
 * constructor creates the controls, chains the Tab order and connects the buttons. Each press of
 * the test button reads all six fields afresh, makes one call and replaces the result text, so
 * nothing but the fields' contents carries over between presses.
 */
#include "dialogs/GenerateFormattedName.h"

#include "bindings/Tarnwell.h"
#include "dialogs/Forms.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfGenerateFormattedName::TfGenerateFormattedName(QWidget* parent) : QDialog(parent)
{
    forms::setUpForm(this, "Playing with \"GenerateFormattedName\"", 468, 203, QPalette::Button);
    move(200, 108);
    forms::ignoreEscape(this);

    // Sizing to the text keeps the designed right edge, so captions stay lined up in a substitute
    // font: 12 + 65, 17 + 60 and 24 + 53 all end at 77, 7 pixels before the fields at 84.
    const auto fieldLabel = [this](const QString& text, const QRect& geometry) {
        return forms::makeLabel(this, text, geometry, std::nullopt, forms::Sizing::ToText);
    };
    Label1 = fieldLabel("Format String:", {12, 16, 65, 13});
    Label2 = fieldLabel("Name Prefix:", {17, 48, 60, 13});
    Label3 = fieldLabel("First Name:", {24, 81, 53, 13});
    Label4 = fieldLabel("MI:", {62, 113, 15, 13});
    Label5 = fieldLabel("Last Name:", {23, 145, 54, 13});
    Label6 = fieldLabel("Name Suffix:", {17, 177, 60, 13});
    Label7 = fieldLabel("Result:", {228, 48, 33, 13});

    txtFormatString = forms::makeEdit(this, "", {84, 12, 189, 21});
    txtNamePrefix = forms::makeEdit(this, "Mr.", {84, 44, 121, 21});
    txtFirstName = forms::makeEdit(this, "John", {84, 76, 121, 21});
    txtMI = forms::makeEdit(this, "J", {84, 108, 121, 21});
    txtLastName = forms::makeEdit(this, "Smith", {84, 140, 121, 21});
    txtNameSuffix = forms::makeEdit(this, "Esq.", {84, 172, 121, 21});
    btnTestIt = forms::makeButton(this, "&Test It", {364, 12, 93, 25});
    btnTestIt->setDefault(true);
    btnFinished = forms::makeButton(this, "&Finished", {372, 164, 93, 25});
    txtResult = forms::makeEdit(this, "", {268, 44, 189, 21});

    QWidget* const order[] = {txtFormatString, txtNamePrefix, txtFirstName, txtMI, txtLastName,
                              txtNameSuffix, btnTestIt, btnFinished, txtResult};
    // Links neighbours pairwise, from 1 because each step needs a predecessor: nine controls take
    // eight calls.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    txtFormatString->setFocus();

    forms::onClick(btnTestIt, this, &TfGenerateFormattedName::btnTestItClick);
    connect(btnFinished, &QPushButton::clicked, this, &QDialog::accept);
}

// The library works on single-byte texts: Latin-1 both ways.
void TfGenerateFormattedName::btnTestItClick()
{
    // Named arrays own the converted bytes through the call; constData pointers into temporaries
    // would dangle by then.
    const QByteArray format = txtFormatString->text().toLatin1();
    const QByteArray prefix = txtNamePrefix->text().toLatin1();
    const QByteArray first = txtFirstName->text().toLatin1();
    const QByteArray middle = txtMI->text().toLatin1();
    const QByteArray last = txtLastName->text().toLatin1();
    const QByteArray suffix = txtNameSuffix->text().toLatin1();
    const char* result = bindings::lib().GenerateFormattedName(format.constData(), prefix.constData(), first.constData(),
                                                               middle.constData(), last.constData(), suffix.constData());
    // fromLatin1 copies the bytes, so the field does not depend on the library's buffer
    // afterwards.
    txtResult->setText(result != nullptr ? QString::fromLatin1(result) : QString());
}
