CREATE TABLE "alpha"."parent" (
	"a"                  int4 NOT NULL,
	"b"                  varchar(10) NOT NULL,
	"name"               varchar(40) DEFAULT 'x'::character varying
)
GO

ALTER TABLE alpha.parent ADD PRIMARY KEY (a, b)
GO
