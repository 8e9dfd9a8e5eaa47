CREATE TABLE "alpha"."my table" (
	"k"                  int4 NOT NULL PRIMARY KEY,
	"my col"             varchar(20),
	"ref"                int4 CONSTRAINT "my table_ref_fkey" REFERENCES alpha.child(id)
)
GO



CREATE INDEX ix_desc ON alpha."my table"(ref, "my col")
GO
