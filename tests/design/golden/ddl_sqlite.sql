-- This script was created using Tabrix
-- Timestamp: <time>

-- Total Objects:    4
-- Total Tables:     3
-- Total Views:      1
-- Total Procedures: 0


--Object: Table: customers - Script Date: <time>
CREATE TABLE customers (id integer primary key, name varchar(40));
GO

--Object: Table: Grüße - Script Date: <time>
CREATE TABLE "Grüße" (id integer primary key, wort varchar(20));
GO


--Object: Index: ix_wort - Script Date: <time>
CREATE INDEX ix_wort on "Grüße" (wort);
GO

--Object: Table: orders - Script Date: <time>
CREATE TABLE orders (id integer primary key, customer_id integer references customers (id), total numeric(10,2));
GO
--Object: View: v_orders - Script Date: <time>
CREATE VIEW v_orders as select id, total from orders

GO

--Object: Table Trigger: orders - Script Date: <time>
CREATE TRIGGER trg_orders after insert on orders begin update orders set total = 0 where total is null and id = new.id; end;
GO
