CREATE TABLE "child" (
	"id"                 INTEGER PRIMARY KEY DEFAULT NULL,
	"pa"                 INTEGER DEFAULT NULL,
	"pb"                 varchar(10) DEFAULT NULL,
	"note"               TEXT(0) DEFAULT NULL,
	"amount"             numeric DEFAULT NULL,
	FOREIGN KEY (pa, pb) REFERENCES parent(a, b)
)
GO


