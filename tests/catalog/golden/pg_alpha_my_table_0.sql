CREATE TABLE "alpha"."my table" (
	"k"                  int4 NOT NULL PRIMARY KEY,
	"my col"             varchar(20),
	"ref"                int4 CONSTRAINT "my table_ref_fkey" REFERENCES alpha.child(id)
)
GO


