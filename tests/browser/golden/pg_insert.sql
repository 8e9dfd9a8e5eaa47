INSERT INTO "public"."my table"(a, "b c", notes)
values (, '', '')
