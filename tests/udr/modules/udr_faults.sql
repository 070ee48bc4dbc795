-- A small UDR module with one known fault per function (FaultModule.cpp):
-- libudr_faults.so in the engine's UDR directory.

-- Correct.
CREATE FUNCTION larger_of (A INTEGER, B INTEGER)
    RETURNS INTEGER
    EXTERNAL NAME 'udr_faults!larger_of' ENGINE UDR;

-- Correct.
CREATE FUNCTION reverse_text (S VARCHAR(200) CHARACTER SET NONE)
    RETURNS VARCHAR(200) CHARACTER SET NONE
    EXTERNAL NAME 'udr_faults!reverse_text' ENGINE UDR;

-- The bundled routine's answer but for (12, 3): 0 where 1 is right. Named as
-- in the bundled library's UDF script, so that a check against it tells.
CREATE FUNCTION "IsDivisibleBy" (A INTEGER, B INTEGER)
    RETURNS INTEGER
    EXTERNAL NAME 'udr_faults!IsDivisibleBy' ENGINE UDR;

-- S in capitals through one buffer of the module's: wrong under concurrent
-- attachments.
CREATE FUNCTION shared_upper (S VARCHAR(200) CHARACTER SET NONE)
    RETURNS VARCHAR(200) CHARACTER SET NONE
    EXTERNAL NAME 'udr_faults!shared_upper' ENGINE UDR;

-- The byte value of the first character; the empty text crashes the engine.
CREATE FUNCTION initial_code (S VARCHAR(200) CHARACTER SET NONE)
    RETURNS INTEGER
    EXTERNAL NAME 'udr_faults!initial_code' ENGINE UDR;

-- The length of S; keeps 16 KiB per call.
CREATE FUNCTION leaky_length (S VARCHAR(200) CHARACTER SET NONE)
    RETURNS INTEGER
    EXTERNAL NAME 'udr_faults!leaky_length' ENGINE UDR;
