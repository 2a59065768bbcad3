-- The roles of brivel-appserver on a PostgreSQL cluster; run once by a superuser (psql -f).
-- Add passwords for network logins: ALTER ROLE brivel_dueno PASSWORD '...';
CREATE ROLE brivel_dueno LOGIN;                           -- owns the tables: migrate, admin, init-demo
-- The server logs in as it; NOINHERIT: outside a session it has none of brivel_sesion's rules.
CREATE ROLE brivel_servidor LOGIN NOINHERIT;
-- A statement's temporary files (a huge sort or join a client asked for) stop at 1 GB, so no
-- query fills the database's disk; only a superuser may set it.
ALTER ROLE brivel_servidor SET temp_file_limit = '1GB';
CREATE ROLE brivel_sesion NOLOGIN NOINHERIT NOBYPASSRLS;  -- every session's statements run under it
GRANT brivel_sesion TO brivel_servidor;
