CREATE TABLE "parent" (
	"a"                  INTEGER NOT NULL DEFAULT NULL,
	"b"                  varchar(10) NOT NULL DEFAULT NULL,
	"name"               varchar(40) DEFAULT x,
	PRIMARY KEY (a, b)
)
GO


