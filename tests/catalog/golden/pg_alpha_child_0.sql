CREATE TABLE "alpha"."child" (
	"id"                 serial NOT NULL PRIMARY KEY,
	"pa"                 int4,
	"pb"                 varchar(10),
	"note"               text,
	"amount"             numeric(10, 2),
	CONSTRAINT child_pa_pb_fkey FOREIGN KEY (pa, pb) REFERENCES alpha.parent(a, b)
)
GO


