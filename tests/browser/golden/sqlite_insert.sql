INSERT INTO "my table"(a, "b c")
values (, '')
