// The play dialog of the name formatter: six fields in, the formatted name out.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TfGenerateFormattedName : public QDialog {
    Q_OBJECT

public:
    explicit TfGenerateFormattedName(QWidget* parent = nullptr);

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QLineEdit* txtFormatString;
    QLineEdit* txtNamePrefix;
    QLineEdit* txtFirstName;
    QLineEdit* txtMI;
    QLineEdit* txtLastName;
    QLineEdit* txtNameSuffix;
    QPushButton* btnTestIt;
    QPushButton* btnFinished;
    QLineEdit* txtResult;

    void btnTestItClick();
};
