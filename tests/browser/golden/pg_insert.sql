INSERT INTO "public"."my table"(a, "b c", notes)
values (::a, ::b_c, ::notes)
