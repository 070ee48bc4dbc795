// The play dialog of the two week routines: a date in, its long form, week
// number and week-based year out.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TfWeekOfYear : public QDialog {
    Q_OBJECT

public:
    explicit TfWeekOfYear(QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* txtDate;
    QLabel* lblLongDate;
    QLabel* Label2;
    QLabel* lblWeek;
    QLabel* lblYear;
    QPushButton* btnTest;

    void btnTestClick();
};
