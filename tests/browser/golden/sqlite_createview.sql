CREATE VIEW "ViewName"
AS
SELECT a, "b c", notes FROM "my table" WHERE a = ::a  AND "b c" = ::b_c 