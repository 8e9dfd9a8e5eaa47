DELETE FROM "my table"
WHERE a = ::a  AND "b c" = ::b_c 