-- The roles of brivel-appserver on a PostgreSQL cluster; run once by a superuser (psql -f).
-- Add passwords for network logins: ALTER ROLE brivel_dueno PASSWORD '...';
CREATE ROLE brivel_dueno LOGIN;                           -- owns the tables: migrate, admin, init-demo
-- The server logs in as it; NOINHERIT: outside a session it has none of brivel_sesion's rules.
CREATE ROLE brivel_servidor LOGIN NOINHERIT;
CREATE ROLE brivel_sesion NOLOGIN NOINHERIT NOBYPASSRLS;  -- every session's statements run under it
GRANT brivel_sesion TO brivel_servidor;
