UPDATE "public"."my table"
SET notes = ::notes 
WHERE a = ::a  AND "b c" = ::b_c 