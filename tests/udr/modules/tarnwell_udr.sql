-- Six routines of the bundled library as UDR functions, named as in its UDF
-- declaration script (tarnwell.sql), for the migration check. The module is
-- libtarnwell_udr.so in the engine's UDR directory: the faithful build or
-- the build with one changed answer, both under that name.

CREATE FUNCTION "Left" (S VARCHAR(1024) CHARACTER SET NONE, N INTEGER)
    RETURNS VARCHAR(32765) CHARACTER SET NONE
    EXTERNAL NAME 'tarnwell_udr!Left' ENGINE UDR;

CREATE FUNCTION "ProperCase" (S VARCHAR(1024) CHARACTER SET NONE)
    RETURNS VARCHAR(32765) CHARACTER SET NONE
    EXTERNAL NAME 'tarnwell_udr!ProperCase' ENGINE UDR;

CREATE FUNCTION "StringLength" (S VARCHAR(1024) CHARACTER SET NONE)
    RETURNS INTEGER
    EXTERNAL NAME 'tarnwell_udr!StringLength' ENGINE UDR;

CREATE FUNCTION "SubStr" (SUB VARCHAR(1024) CHARACTER SET NONE, S VARCHAR(1024) CHARACTER SET NONE)
    RETURNS INTEGER
    EXTERNAL NAME 'tarnwell_udr!SubStr' ENGINE UDR;

CREATE FUNCTION "Modulo" (A INTEGER, B INTEGER)
    RETURNS INTEGER
    EXTERNAL NAME 'tarnwell_udr!Modulo' ENGINE UDR;

CREATE FUNCTION "FixedPoint" (V DOUBLE PRECISION, DECIMALS INTEGER)
    RETURNS VARCHAR(32765) CHARACTER SET NONE
    EXTERNAL NAME 'tarnwell_udr!FixedPoint' ENGINE UDR;
