CREATE TABLE "my table" (
	"k"                  INTEGER PRIMARY KEY DEFAULT NULL,
	"my col"             varchar(20) DEFAULT NULL,
	"ref"                INTEGER DEFAULT NULL REFERENCES child(id)
)
GO



CREATE INDEX ix_desc ON "my table"(ref, "my col")
GO
