#include "dialogs/WeekOfYear.h"

#include "bindings/Tarnwell.h"
#include "dialogs/Forms.h"
#include "catalogue/WeekSweep.h"
#include "support/StdFuncs.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

namespace {

// The current locale's long names, English where it has none.
QString longDayName(int sundayFirst)
{
    const int mondayFirst = sundayFirst == 1 ? 7 : sundayFirst - 1;
    const QString name = QLocale().dayName(mondayFirst, QLocale::LongFormat);
    return name.isEmpty() ? QLocale(QLocale::English).dayName(mondayFirst, QLocale::LongFormat) : name;
}

QString longMonthName(int month)
{
    const QString name = QLocale().monthName(month, QLocale::LongFormat);
    return name.isEmpty() ? QLocale(QLocale::English).monthName(month, QLocale::LongFormat) : name;
}

// Selects the whole date text when the handler ends, however it ends, so
// that the next typing replaces it.
class SelectAllOnExit {
public:
    explicit SelectAllOnExit(QLineEdit* edit) : edit_(edit) {}
    ~SelectAllOnExit() { edit_->selectAll(); }
    SelectAllOnExit(const SelectAllOnExit&) = delete;
    SelectAllOnExit& operator=(const SelectAllOnExit&) = delete;

private:
    QLineEdit* edit_;
};

} // namespace

TfWeekOfYear::TfWeekOfYear(QWidget* parent) : QDialog(parent)
{
    forms::setUpForm(this, "Testing \"week\" routines", 268, 107, QPalette::Base);
    forms::centreWhenFirstShown(this);
    forms::ignoreEscape(this);

    Label1 = forms::makeLabel(this, "&Date:", {148, 12, 26, 13}, std::nullopt, forms::Sizing::ToText);
    // Qt underlines a label's mnemonic only when the label has a buddy. This
    // caption names no control: as its own buddy, which takes no focus, its
    // key does nothing.
    Label1->setBuddy(Label1);
    txtDate = forms::makeEdit(this, "", {180, 8, 81, 21});
    lblLongDate = forms::makeLabel(this, "", {8, 36, 253, 13});
    lblLongDate->setWordWrap(true);
    Label2 = forms::makeLabel(this, "Results from Tarnwell:", {8, 56, 146, 13});
    QFont bold = Label2->font();
    bold.setBold(true);
    Label2->setFont(bold);
    lblWeek = forms::makeLabel(this, "Week:", {8, 72, 125, 13}, forms::Blue);
    lblYear = forms::makeLabel(this, "Year:", {8, 88, 125, 13}, forms::Blue);
    btnTest = forms::makeButton(this, "Test it", {184, 68, 80, 25});
    btnTest->setDefault(true);

    setTabOrder(txtDate, btnTest);
    txtDate->setFocus();

    forms::onClick(btnTest, this, &TfWeekOfYear::btnTestClick);
}

void TfWeekOfYear::btnTestClick()
{
    SelectAllOnExit selectAll(txtDate);

    const double value = stdfuncs::parseDate(txtDate->text().toStdString());
    ISC_QUAD date;
    catalogue::DateTimeToIscDate(value, date);
    const int32_t year = bindings::lib().YearOfYear(&date);
    const int32_t week = bindings::lib().WeekOfYear(&date);

    const stdfuncs::CivilDate day = stdfuncs::splitDate(value);
    lblLongDate->setText(QString("%1, %2 %3, %4")
                             .arg(longDayName(stdfuncs::dayOfWeek(value)), longMonthName(day.month))
                             .arg(day.day)
                             .arg(day.year));
    lblYear->setText(QString("Year: %1").arg(year));
    lblWeek->setText(QString("Week: %1").arg(week));
}

