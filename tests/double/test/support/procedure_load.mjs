// Each list procedure called with a list of a given length, on rows made
// for it beforehand, beside a bare baseline of the same size: the call the
// schema tests time at each procedure's cap and the bench reports.
export const CAPS = {
  apply_sync_tombstones: 1000,
  upsert_catalog_items_metadata: 1000,
  replace_quote_items: 1000,
  record_payment_voucher_v2: 200,
  request_pending_dispatch_dn_rpc: 1000,
};

// `s` is a scenario (support/scenario.mjs); n the list's length. Each entry:
// who calls, the setup (untimed, as the owner), the call, and a baseline
// statement that does the bare writes of the same rows.
export function workloads(s, n) {
  const { p, r } = s;
  const seq = (f) => Array.from({ length: n }, (_, i) => f(i));
  const note = 'Ghi chú dòng hàng: giao trong giờ hành chính, kiểm tra tem niêm phong.';
  return [
    {
      name: 'apply_sync_tombstones',
      who: 'admin',
      async setup() {
        await p.sql(
          `INSERT INTO public.catalog_items (sku, name) SELECT 'DEL-' || g, 'Vật tư ' || g FROM generate_series(1, $1) g`,
          [n],
        );
      },
      call: () => [
        'SELECT public.apply_sync_tombstones($1::jsonb)',
        [JSON.stringify(seq((i) => ({ entity_type: 'catalog', entity_key: `del-${i + 1}`, deleted_at: '2099-01-01T00:00:00Z' })))],
      ],
      baseline: () => [
        `WITH d AS (DELETE FROM public.catalog_items WHERE sku LIKE 'DEL-%' RETURNING 1) SELECT count(*) FROM d`,
        [],
      ],
    },
    {
      name: 'upsert_catalog_items_metadata',
      who: 'purchasing',
      async setup() {},
      call: () => [
        'SELECT public.upsert_catalog_items_metadata($1::jsonb)',
        [JSON.stringify(seq((i) => ({ sku: `UP-${i}`, name: `Vật tư ${i}`, unit: 'Cái', stock_qty: 3, sell_price: 120000, description: note })))],
      ],
      baseline: () => [
        `INSERT INTO public.catalog_items (sku, name, description) SELECT 'BASE-' || g, 'Vật tư ' || g, $2 FROM generate_series(1, $1) g`,
        [n, note],
      ],
    },
    {
      name: 'replace_quote_items',
      who: 'manager',
      async setup() {},
      call: () => [
        'SELECT public.replace_quote_items($1, $2::jsonb)',
        [r.qSales, JSON.stringify(seq((i) => ({ sort_order: i + 1, item_name: `Dòng ${i}`, quantity: 2, unit_price: 150000, line_total: 300000, note })))],
      ],
      baseline: () => [
        `INSERT INTO public.quote_items (quote_id, item_name, note) SELECT $1, 'Dòng ' || g, $3 FROM generate_series(1, $2) g`,
        [r.qSales2, n, note],
      ],
    },
    {
      name: 'record_payment_voucher_v2',
      who: 'accountant',
      async setup() {
        const rows = await p.sql(
          `INSERT INTO public.sales_orders (so_code, customer_id, total_amount)
           SELECT 'SO-LOAD-' || g, $2, 1000000 FROM generate_series(1, $1) g RETURNING id`,
          [n, r.customer],
        );
        this.orders = rows.map((x) => x.id);
      },
      call() {
        return [
          `SELECT public.record_payment_voucher_v2('ar', 'multi', 0, '', $1, 'Công ty Hòa Bình', $2, '2027-01-02', '', '', '', '', NULL, $3::jsonb)`,
          [r.customer, n * 1000, JSON.stringify(this.orders.map((id) => ({ ref_type: 'so', ref_id: id, allocated_amount: 1000 })))],
        ];
      },
      baseline() {
        return [
          `WITH v AS (INSERT INTO public.payment_records (direction, ref_type, ref_id, ledger_direction, amount)
                      VALUES ('ar', 'multi', 0, 'ar', $2) RETURNING id)
           INSERT INTO public.payment_allocations (payment_id, ref_type, ref_id, allocated_amount)
           SELECT v.id, 'so', o, 1000 FROM v, unnest($1::bigint[]) o`,
          [this.orders, n * 1000],
        ];
      },
    },
    {
      name: 'request_pending_dispatch_dn_rpc',
      who: 'sales',
      async setup() {
        const rows = await p.sql(
          `INSERT INTO public.sales_order_items (so_id, item_name, ordered_qty)
           SELECT $1, 'Dòng ' || g, 5 FROM generate_series(1, $2) g RETURNING id`,
          [r.soSales, n],
        );
        this.lines = rows.map((x) => x.id);
      },
      call() {
        return [
          `SELECT public.request_pending_dispatch_dn_rpc('DN-LOAD-1', $1, '2027-01-02', 'Anh Bình', '', $2::jsonb)`,
          [r.soSales, JSON.stringify(this.lines.map((id, i) => ({ so_item_id: id, sku: '', item_name: `Dòng ${i}`, delivered_qty: 1 })))],
        ];
      },
      baseline() {
        return [
          `WITH d AS (INSERT INTO public.delivery_notes (dn_code, so_id) VALUES ('DN-BASE-1', $1) RETURNING id)
           INSERT INTO public.delivery_note_items (dn_id, so_item_id, item_name, delivered_qty)
           SELECT d.id, l, 'Dòng', 1 FROM d, unnest($2::bigint[]) l`,
          [r.soSales, this.lines],
        ];
      },
    },
  ];
}

// Milliseconds one statement takes, as the caller or (who null) the owner;
// rolled back when asked so a workload can run again.
export async function timed(s, who, [text, params], { rollback = true } = {}) {
  const started = process.hrtime.bigint();
  if (who) await s.p.as(s.u[who], (q) => q(text, params), { rollback });
  else {
    await s.p.su.query('BEGIN');
    try {
      await s.p.su.query(text, params);
    } finally {
      await s.p.su.query(rollback ? 'ROLLBACK' : 'COMMIT');
    }
  }
  return Number(process.hrtime.bigint() - started) / 1e6;
}
