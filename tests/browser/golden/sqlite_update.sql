UPDATE "my table"
SET 
WHERE a = ::a  AND "b c" = ::b_c 