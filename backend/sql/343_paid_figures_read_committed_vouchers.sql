-- An order's paid figures are computed from the vouchers committed when the
-- write that sets them runs, not when its statement began.
--
-- The figures are set by a trigger on every write of an order. Declared
-- stable, the computation read the vouchers as of the start of the writing
-- statement: an Accountant's patch of an order that had to wait for the row
-- while a colleague's receipt on the same order was being committed then
-- wrote the sum without that receipt over the one the receipt had just set.
-- The cloud's order read less than its vouchers for good, and every
-- installation, which recomputes from the vouchers, read more; nothing
-- changed the order again to mend it. Volatile, each computation reads what
-- is committed by the time it runs, which is after the row is locked.
ALTER FUNCTION public.app_sales_order_paid(bigint, bigint, text) VOLATILE;
ALTER FUNCTION public.app_sales_order_paid_for_caller(bigint, bigint, text) VOLATILE;
ALTER FUNCTION public.app_purchase_order_paid(bigint) VOLATILE;
ALTER FUNCTION public.app_purchase_order_paid_for_caller(bigint) VOLATILE;
