DELETE FROM "public"."my table"
WHERE a = ::a  AND "b c" = ::b_c 