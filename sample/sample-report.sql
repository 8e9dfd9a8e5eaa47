-- A sample script run headless: revenue by country, then the best customers.
SELECT country, COUNT(*) AS customers, SUM(revenue) AS revenue
  FROM customer_sales
 GROUP BY country
 ORDER BY revenue DESC
GO
SELECT name, orders, revenue
  FROM customer_sales
 ORDER BY revenue DESC
 LIMIT 10
GO
