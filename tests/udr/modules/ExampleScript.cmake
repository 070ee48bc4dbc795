# Writes SCRIPT: the CREATE FUNCTION statements that SOURCE (the UDR
# example's Functions.cpp) carries in its /*** ... ***/ comments, one for each
# function it registers. Run as cmake -DSOURCE=... -DSCRIPT=... -P.
file(READ ${SOURCE} source)
# The statements' semicolons would split the list of matches.
string(REPLACE ";" "<semicolon>" source "${source}")
string(REGEX MATCHALL "/\\*\\*\\*[ \t\r\n]*[Cc][Rr][Ee][Aa][Tt][Ee] [Ff][Uu][Nn][Cc][Tt][Ii][Oo][Nn][^*]*\\*\\*\\*/" blocks "${source}")
if(NOT blocks)
  message(FATAL_ERROR "${SOURCE} declares no function in a /*** create function ... ***/ comment")
endif()
set(script "-- The functions the UDR example module of firebird3.0-examples registers,
-- as its Functions.cpp declares them (written by the build).
")
foreach(block IN LISTS blocks)
  string(REGEX REPLACE "^/\\*\\*\\*[ \t\r\n]*" "" statement "${block}")
  string(REGEX REPLACE "[ \t\r\n]*\\*\\*\\*/$" "" statement "${statement}")
  string(REPLACE "<semicolon>" ";" statement "${statement}")
  string(APPEND script "\n${statement}\n")
endforeach()
file(WRITE ${SCRIPT} "${script}")
