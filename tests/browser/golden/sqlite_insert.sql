INSERT INTO "my table"(a, "b c")
values (::a, ::b_c)
