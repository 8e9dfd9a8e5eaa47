-- The bundled sample database: a small shop with categories, products,
-- customers, orders and order lines. scripts/run.sh builds it into a SQLite
-- file with the sqlite3 shell (sqlite3 tabrix_sample.db < sample/sample.sql);
-- a few thousand rows, generated deterministically.
PRAGMA foreign_keys = ON;

CREATE TABLE categories (
    category_id   INTEGER PRIMARY KEY,
    name          VARCHAR(50) NOT NULL UNIQUE,
    description   VARCHAR(200)
);

CREATE TABLE products (
    product_id    INTEGER PRIMARY KEY,
    category_id   INTEGER NOT NULL REFERENCES categories(category_id),
    name          VARCHAR(80) NOT NULL,
    unit_price    NUMERIC(10,2) NOT NULL CHECK (unit_price >= 0),
    in_stock      INTEGER NOT NULL DEFAULT 0,
    discontinued  INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX ix_products_category ON products(category_id);

CREATE TABLE customers (
    customer_id   INTEGER PRIMARY KEY,
    name          VARCHAR(80) NOT NULL,
    email         VARCHAR(120) UNIQUE,
    city          VARCHAR(60),
    country       VARCHAR(60),
    created_at    TIMESTAMP NOT NULL
);
CREATE INDEX ix_customers_country ON customers(country, city);

CREATE TABLE orders (
    order_id      INTEGER PRIMARY KEY,
    customer_id   INTEGER NOT NULL REFERENCES customers(customer_id),
    order_date    DATE NOT NULL,
    status        VARCHAR(20) NOT NULL DEFAULT 'open',
    total         NUMERIC(12,2) NOT NULL DEFAULT 0
);
CREATE INDEX ix_orders_customer ON orders(customer_id);
CREATE INDEX ix_orders_date ON orders(order_date);

CREATE TABLE order_lines (
    order_id      INTEGER NOT NULL REFERENCES orders(order_id) ON DELETE CASCADE,
    line_no       INTEGER NOT NULL,
    product_id    INTEGER NOT NULL REFERENCES products(product_id),
    quantity      INTEGER NOT NULL CHECK (quantity > 0),
    unit_price    NUMERIC(10,2) NOT NULL,
    PRIMARY KEY (order_id, line_no)
);
CREATE INDEX ix_order_lines_product ON order_lines(product_id);

-- Keeps each order's total equal to the sum of its lines.
CREATE TRIGGER trg_order_lines_total AFTER INSERT ON order_lines
BEGIN
    UPDATE orders
       SET total = total + NEW.quantity * NEW.unit_price
     WHERE order_id = NEW.order_id;
END;

CREATE VIEW customer_sales AS
SELECT c.customer_id, c.name, c.country,
       COUNT(o.order_id) AS orders,
       COALESCE(SUM(o.total), 0) AS revenue
  FROM customers c
  LEFT JOIN orders o ON o.customer_id = c.customer_id
 GROUP BY c.customer_id, c.name, c.country;

INSERT INTO categories (category_id, name, description) VALUES
 (1, 'Beverages', 'Soft drinks, coffees, teas, beers and ales'),
 (2, 'Condiments', 'Sweet and savory sauces, relishes, spreads and seasonings'),
 (3, 'Confections', 'Desserts, candies and sweet breads'),
 (4, 'Dairy Products', 'Cheeses'),
 (5, 'Grains/Cereals', 'Breads, crackers, pasta and cereal'),
 (6, 'Meat/Poultry', 'Prepared meats'),
 (7, 'Produce', 'Dried fruit and bean curd'),
 (8, 'Seafood', 'Seaweed and fish');

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120)
INSERT INTO products (product_id, category_id, name, unit_price, in_stock, discontinued)
SELECT i, (i % 8) + 1,
       'Product ' || substr('ABCDEFGHIJKLMNOPQRSTUVWXYZ', (i % 26) + 1, 1) || printf('%03d', i),
       round(2.5 + (i * 7919 % 9700) / 100.0, 2),
       (i * 37) % 150,
       CASE WHEN i % 17 = 0 THEN 1 ELSE 0 END
  FROM n;

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 800)
INSERT INTO customers (customer_id, name, email, city, country, created_at)
SELECT i,
       'Customer ' || i,
       'customer' || i || '@example.com',
       CASE i % 6 WHEN 0 THEN 'Berlin' WHEN 1 THEN 'Lyon' WHEN 2 THEN 'Porto'
                  WHEN 3 THEN 'Graz' WHEN 4 THEN 'Turku' ELSE 'Cork' END,
       CASE i % 6 WHEN 0 THEN 'Germany' WHEN 1 THEN 'France' WHEN 2 THEN 'Portugal'
                  WHEN 3 THEN 'Austria' WHEN 4 THEN 'Finland' ELSE 'Ireland' END,
       datetime('2020-01-01', '+' || (i * 3) || ' hours')
  FROM n;

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
INSERT INTO orders (order_id, customer_id, order_date, status)
SELECT i, ((i * 131) % 800) + 1,
       date('2023-01-01', '+' || (i % 700) || ' days'),
       CASE i % 5 WHEN 0 THEN 'open' WHEN 1 THEN 'shipped' WHEN 2 THEN 'shipped'
                  WHEN 3 THEN 'delivered' ELSE 'cancelled' END
  FROM n;

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000),
     l(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM l WHERE k < 3)
INSERT INTO order_lines (order_id, line_no, product_id, quantity, unit_price)
SELECT n.i, l.k, ((n.i * 13 + l.k * 29) % 120) + 1, ((n.i + l.k) % 9) + 1,
       (SELECT unit_price FROM products WHERE product_id = ((n.i * 13 + l.k * 29) % 120) + 1)
  FROM n JOIN l ON l.k <= (n.i % 3) + 1;
