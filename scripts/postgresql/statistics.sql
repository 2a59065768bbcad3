-- Closes the statistics that show row counts and values of every company's rows to roles that are
-- not superusers; run by a superuser in the server's database (or in template1 before creating
-- it). The owner of the tables cannot do this: the catalogs belong to the superuser.
REVOKE SELECT ON pg_catalog.pg_stats, pg_catalog.pg_stats_ext, pg_catalog.pg_stats_ext_exprs,
  pg_catalog.pg_stat_all_tables, pg_catalog.pg_stat_user_tables, pg_catalog.pg_stat_sys_tables,
  pg_catalog.pg_stat_xact_all_tables, pg_catalog.pg_stat_xact_user_tables,
  pg_catalog.pg_stat_xact_sys_tables, pg_catalog.pg_statio_all_tables,
  pg_catalog.pg_statio_user_tables, pg_catalog.pg_statio_sys_tables,
  pg_catalog.pg_stat_all_indexes, pg_catalog.pg_stat_user_indexes, pg_catalog.pg_stat_sys_indexes,
  pg_catalog.pg_statio_all_indexes, pg_catalog.pg_statio_user_indexes,
  pg_catalog.pg_statio_sys_indexes, pg_catalog.pg_stat_database FROM PUBLIC;
-- pg_class without its size estimates (reltuples, relpages, relallvisible).
REVOKE SELECT ON pg_catalog.pg_class FROM PUBLIC;
DO $$
DECLARE
  columns text;
  f regprocedure;
BEGIN
  SELECT string_agg(quote_ident(attname), ', ') INTO columns FROM pg_attribute
   WHERE attrelid = 'pg_catalog.pg_class'::regclass AND attnum > 0 AND NOT attisdropped
     AND attname NOT IN ('reltuples', 'relpages', 'relallvisible');
  EXECUTE format('GRANT SELECT (%s) ON pg_catalog.pg_class TO PUBLIC', columns);
  -- The per-table counters and sizes behind the views above.
  FOR f IN SELECT p.oid::regprocedure FROM pg_proc p
            WHERE p.pronamespace = 'pg_catalog'::regnamespace
              AND (p.proname LIKE 'pg\_stat\_get\_%' AND p.proargtypes[0] = 'oid'::regtype
                   OR p.proname IN ('pg_relation_size', 'pg_total_relation_size', 'pg_table_size',
                                    'pg_indexes_size'))
  LOOP
    EXECUTE format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC', f);
  END LOOP;
END $$;
-- Large objects live outside every table and every policy, and their functions write even in a
-- read-only transaction: no role but the superuser may make, change or remove one.
DO $$
DECLARE
  f regprocedure;
BEGIN
  FOR f IN SELECT p.oid::regprocedure FROM pg_proc p
            WHERE p.pronamespace = 'pg_catalog'::regnamespace
              AND p.proname IN ('lo_create', 'lo_creat', 'lo_from_bytea', 'lo_unlink', 'lo_put', 'lo_open',
                                'lowrite', 'loread', 'lo_get', 'lo_truncate', 'lo_truncate64', 'lo_lseek',
                                'lo_lseek64', 'lo_tell', 'lo_tell64', 'lo_close', 'lo_import', 'lo_export')
  LOOP
    EXECUTE format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC', f);
  END LOOP;
END $$;
