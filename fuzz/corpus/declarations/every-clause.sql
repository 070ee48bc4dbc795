declare external function "Mixed""Case" int null, smallint by value, numeric(18,4) by descriptor,
  varchar(20) character set none, char(3), cstring(80), timestamp, date, time, decimal(9,2), float, bigint
  returns parameter 8 entry_point 'e' module_name 'm';
DECLARE EXTERNAL FUNCTION f2 BLOB SUB_TYPE TEXT SEGMENT SIZE 80, INTEGER BY SCALAR_ARRAY RETURNS CSTRING(32767) FREE_IT ENTRY_POINT 'x' MODULE_NAME 'y';
