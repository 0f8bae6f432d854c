-- What Sales may not write on a quotation. Only the approval procedure
-- sends or approves a Sales user's quotation, a revision supersedes it, and
-- the stock deduction procedure marks its stock as taken, so Sales writes
-- none of the statuses 'sent', 'approved' and 'superseded' and never moves
-- inventory_deducted, on insert as on update. The refusal names the column,
-- as PostgreSQL's own column privileges would.

CREATE OR REPLACE FUNCTION public.app_guard_quote_columns() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF current_user NOT IN ('authenticated', 'anon')
       OR public.app_role() IS DISTINCT FROM 'sales' THEN
        RETURN NEW;
    END IF;
    IF TG_OP = 'INSERT' THEN
        IF pg_catalog.lower(pg_catalog.btrim(NEW.status)) IN ('sent', 'approved', 'superseded') THEN
            PERFORM public.app_refuse_column('status', TG_TABLE_NAME);
        END IF;
        IF NEW.inventory_deducted THEN
            PERFORM public.app_refuse_column('inventory_deducted', TG_TABLE_NAME);
        END IF;
        IF pg_catalog.btrim(NEW.approved_by) <> '' THEN
            PERFORM public.app_refuse_column('approved_by', TG_TABLE_NAME);
        END IF;
        IF pg_catalog.btrim(NEW.approved_at) <> '' THEN
            PERFORM public.app_refuse_column('approved_at', TG_TABLE_NAME);
        END IF;
    ELSE
        IF NEW.status IS DISTINCT FROM OLD.status
           AND pg_catalog.lower(pg_catalog.btrim(NEW.status)) IN ('sent', 'approved', 'superseded') THEN
            PERFORM public.app_refuse_column('status', TG_TABLE_NAME);
        END IF;
        IF NEW.inventory_deducted IS DISTINCT FROM OLD.inventory_deducted THEN
            PERFORM public.app_refuse_column('inventory_deducted', TG_TABLE_NAME);
        END IF;
        IF NEW.approved_by IS DISTINCT FROM OLD.approved_by THEN
            PERFORM public.app_refuse_column('approved_by', TG_TABLE_NAME);
        END IF;
        IF NEW.approved_at IS DISTINCT FROM OLD.approved_at THEN
            PERFORM public.app_refuse_column('approved_at', TG_TABLE_NAME);
        END IF;
    END IF;
    RETURN NEW;
END
$$;
