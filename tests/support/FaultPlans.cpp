/*
 * Tables of fault plans, each failing plan paired with the number of the entry that must report
 * it. A plan names a routine and the answer it gives, as in "Mid=null", and semicolons join
 * several. A routine keeps one entry number through all the tables (Mid is 35 wherever it stands
 * alone), so renumbering the entries means changing every table together. Including the header
 * matters: its extern declarations give these const objects external linkage, which const at
 * namespace scope does not have by itself.
 */
#include "tests/support/FaultPlans.h"

#include <ostream>

namespace testsupport {

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of its
// type. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const WrongAnswer& answer, std::ostream* out) { *out << answer.plan; }

void PrintTo(const RoutineFault& fault, std::ostream* out) { *out << fault.plan; }

// Where a date is checked field by field, a row spoils one field at a time. For AddMonth, whose
// accepted answer is 2/1/1998, the rows change the day (2/28/1998), the year (2/1/1999) and the
// month (3/1/1998). Entry 19 has no row because StripDate's wrong answer is accepted.
const std::vector<WrongAnswer> WrongDates = {
    {"AddMonth=date:2/28/1998", 0}, {"AddMonth=date:2/1/1999", 0},
    {"AddMonth=date:3/1/1998", 0}, {"AddYear=date:1/1/2000", 1},
    {"AddYear=date:2/1/1999", 1}, {"AddYear=date:1/2/1999", 1},
    {"AgeInDays=wrong", 2}, {"AgeInDaysThreshold=365", 3},
    {"AgeInMonths=11", 4}, {"AgeInMonthsThreshold=12", 5},
    {"AgeInWeeks=wrong", 6}, {"AgeInWeeksThreshold=52", 7},
    {"CDOWLong=THURSDAY", 8}, {"CDOWLong=Thursday ", 8},
    {"CDOWShort=thu", 9}, {"CMonthLong=wrong", 10},
    {"CMonthShort=JAN", 11}, {"DayOfMonth=wrong", 12},
    {"DayOfWeek=4", 13}, {"DayOfYear=0", 14},
    // The later date goes first: a MaxDate giving its second argument fails.
    {"MaxDate=date:1/1/1997", 15}, {"MinDate=date:1/1/1998", 16},
    {"MaxDate=time", 15}, {"MaxDate=wrong", 15}, {"Month=wrong", 17}, {"Quarter=2", 18},
    // The right day with another time of day is not Date98.
    {"StripTime=time", 20}, {"StripTime=wrong", 20},
    {"WeekOfYear=1", 21}, {"WOY=19975", 22}, {"WOY=1997053", 22},
    {"WOY=199801", 22}, {"Year=1997", 23}, {"YearOfYear=1998", 24},
};

// Mostly near misses: a trailing blank, a letter in the wrong case, CR and LF swapped. PadRight is
// tried with four blanks and with six, so a width wrong in either direction fails. A doubled
// backslash puts the escape itself, not the control character, into the plan.
const std::vector<WrongAnswer> WrongTexts = {
    {"Character=\\n", 25}, {"Character=text:\\n\\r", 25},
    {"CRLF=\\n", 26}, {"CRLF=\\n\\r", 26}, {"CRLF=\\r\\n ", 26},
    {"FindWord=Hello ", 30}, {"FindWordIndex=7", 31}, {"Left=Hell", 32},
    {"lrTrim=Hello world ", 33}, {"lTrim=Hello world", 34},
    {"Mid=lo wo", 35}, {"PadLeft=    Hello", 36}, {"PadRight=Hello    ", 37},
    {"PadRight=text:Hello      ", 37}, {"ProperCase=Hello world", 38}, {"Right=world", 40},
    {"rTrim=Hello world", 41}, {"StringLength=6", 42},
    {"StripString=Hello 2 World", 44}, {"StripString=wrong", 44}, {"SubStr=7", 45},
};

// The two rows with a third field are the NaN results. RoundFloat must fail for 46.000000000001 as
// well as for 45, so its check cannot allow an error as large as 1e-12.
const std::vector<WrongAnswer> WrongOthers = {
    {"GenerateFormattedName=Mr. John  Smith, Esq.", 46},
    {"ValidateNameFormat=0", 47}, {"ValidateRegularExpression=0", 48},
    {"ValidateStringInRE=0", 49}, {"Debug=1", 50}, {"IBTempPath=wrong", 52},
    {"ValidateCycleExpression=0", 53}, {"EvaluateCycleExpression=-1", 54},
    {"EvaluateExpression=True", 55}, {"EvaluateExpression=true", 55},
    {"DollarVal=$35.68", 56}, {"FixedPoint=35.6890", 57},
    {"Modulo=wrong", 58}, {"IsDivisibleBy=0", 59},
    {"RoundFloat=45", 60}, {"RoundFloat=46.000000000001", 60},
    {"RoundFloat=nan", 60, "Invalid floating point value"}, {"Truncate=46", 61},
    {"IBPassword=wrong", 62}, {"DoubleAbs=nan", 63, "Invalid floating point value"}, {"DoubleAbs=-31", 63},
    {"IntegerAbs=-10", 64}, {"IntegerAbs=wrong@2", 64},
    {"LineWrap=This is the way the world", 65}, {"LineWrap=This is the way the", 65},
    {"GenerateSndxIndex=S530", 66}, {"GenerateSndxIndex=wrong@2", 66},
};

// StripDate is left out because its null is an accepted answer.
const std::vector<WrongAnswer> WrongNulls = {
    {"AddMonth=null", 0}, {"AddYear=null", 1}, {"CDOWLong=null", 8},
    {"CDOWShort=null", 9}, {"CMonthLong=null", 10}, {"CMonthShort=null", 11},
    {"MaxDate=null", 15}, {"MinDate=null", 16}, {"StripTime=null", 20},
    {"WOY=null", 22}, {"Character=null", 25}, {"CRLF=null", 26},
    {"FindWord=null", 30}, {"Left=null", 32}, {"lrTrim=null", 33},
    {"lTrim=null", 34}, {"Mid=null", 35}, {"PadLeft=null", 36},
    {"PadRight=null", 37}, {"ProperCase=null", 38}, {"Right=null", 40},
    {"rTrim=null", 41}, {"StripString=null", 44},
    {"GenerateFormattedName=null", 46}, {"IBTempPath=null", 52},
    {"EvaluateExpression=null", 55}, {"DollarVal=null", 56},
    {"FixedPoint=null", 57}, {"IBPassword=null", 62}, {"LineWrap=null", 65},
    {"GenerateSndxIndex=null", 66},
};

// The Mid row pairs entries 35 and 66 and must name 35; the row after it spoils 66 alone, which
// shows that the later fault is found once the earlier one is gone.
const std::vector<WrongAnswer> WrongSeveral = {
    {"AgeInDaysThreshold=wrong;AgeInMonthsThreshold=wrong", 3},
    {"AgeInDaysThreshold=7;AgeInMonthsThreshold=7", 3},
    {"Mid=wrong;GenerateSndxIndex=wrong", 35},
    {"GenerateSndxIndex=wrong", 66},
    {"*=wrong", 0},
    {"*=null", 0},
};

const std::vector<const char*> AcceptedAnswers = {
    "AddMonth=date:2/1/1998", // decoded: only day, month and year count
    "AddYear=date:1/1/1999",
    "StripDate=null", "StripDate=wrong", // never read
    "Character=text:\\r\\nand more", // only the first character is read
    "Character=text:\\r", "Character=text:\\rxyz",
    "CloseDebuggerOutput=1", "SetDebuggerOutput=1", // the runs never examine the output switch
    "StripDate=null;Character=text:\\rxyz",
};

// Kept out of both AcceptedAnswers and RoutineFaults because its outcome depends on which back end
// runs it.
const char* const UnreadableUnreadResult = "StripDate=wild";

// The first seven rows keep to Mid and vary the fault; the last six keep to "wild" and vary the
// routine. The plans segv, overflow and wild share one message, so the text alone does not tell
// them apart.
const std::vector<RoutineFault> RoutineFaults = {
    {"Mid=segv", 35, "Access violation in routine Mid"},
    {"Mid=bus", 35, "Bus error in routine Mid"},
    {"Mid=fpe", 35, "Arithmetic fault in routine Mid"},
    {"Mid=ill", 35, "Illegal instruction in routine Mid"},
    {"Mid=overflow", 35, "Access violation in routine Mid"},
    {"Mid=wild", 35, "Access violation in routine Mid"},
    {"Mid=throw", 35, "Exception in routine Mid"},
    // A result address that cannot be read is the routine's fault, whatever
    // kind of result it is.
    {"AddMonth=wild", 0, "Access violation in routine AddMonth"},
    {"MaxDate=wild", 15, "Access violation in routine MaxDate"},
    {"StripTime=wild", 20, "Access violation in routine StripTime"},
    {"CDOWLong=wild", 8, "Access violation in routine CDOWLong"},
    {"Character=wild", 25, "Access violation in routine Character"},
    {"GenerateSndxIndex=wild", 66, "Access violation in routine GenerateSndxIndex"},
};

} // namespace testsupport
