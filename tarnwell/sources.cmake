# The routine library's sources, relative to this folder: one list for the
# library, its tests and the fuzzers (a separate project that includes this).
set(TARNWELL_SOURCES
  calendar.cpp
  dates.cpp
  text.cpp
  numbers.cpp
  utility.cpp
  soundex.cpp
  names.cpp
  regex.cpp
  expression.cpp
  cycle.cpp
)
