// The test hooks under /p/<n>/__test/: set-up, inspection and faults. They
// exist only in the double and only on loopback; nothing in the program
// calls them.
import { HttpError } from './query.mjs';
import * as auth from './auth.mjs';

const bad = (message) => new HttpError(400, { message });

function asArray(v) {
  return Array.isArray(v) ? v : v === undefined || v === null ? [] : [v];
}

async function seed(project, body, raw) {
  const users = [];
  for (const u of asArray(body?.users)) {
    if (!u?.email) throw bad('seed: every user needs an email');
    const id = await auth.createUser(project, {
      email: u.email,
      password: u.password ?? 'matkhau123',
      full_name: u.full_name ?? '',
      confirmed: u.confirmed ?? true,
    });
    await project.pool.query(
      `UPDATE public.user_profiles SET role = $2, active = $3, full_name = coalesce($4, full_name), phone = coalesce($5, phone)
        WHERE id = $1`,
      [id, u.role ?? 'sales', u.active ?? true, u.full_name ?? null, u.phone ?? null],
    );
    const tokens = await auth.issueSession(project, id);
    users.push({ id, email: u.email, access_token: tokens.access_token, refresh_token: tokens.refresh_token });
  }
  const rows = {};
  const client = await project.pool.connect();
  try {
    await client.query('BEGIN');
    await client.query(`SELECT set_config('app.keep_client_timestamps', $1, true)`, [
      body?.keep_timestamps ? 'on' : '',
    ]);
    for (const [table, list] of Object.entries(body?.rows ?? {})) {
      const exists = await client.query(
        `SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
          WHERE n.nspname = 'public' AND c.relname = $1 AND c.relkind = 'r'`,
        [table],
      );
      if (!exists.rows.length) throw bad(`seed: no table ${table}`);
      const t = `public."${table.replaceAll('"', '""')}"`;
      rows[table] = [];
      // Rows are read by PostgreSQL from the body's own text, so 64-bit
      // numbers keep every digit.
      for (const [i, row] of asArray(list).entries()) {
        const cols = Object.keys(row).map((c) => `"${c.replaceAll('"', '""')}"`);
        const element = Array.isArray(list) ? `($1::jsonb -> 'rows' -> $2::text -> ${i})` : `($1::jsonb -> 'rows' -> $2::text)`;
        const sql = cols.length
          ? `INSERT INTO ${t} (${cols.join(', ')}) SELECT ${cols.map((c) => `r.${c}`).join(', ')}
               FROM jsonb_populate_record(NULL::${t}, ${element}) AS r RETURNING id`
          : `INSERT INTO ${t} DEFAULT VALUES RETURNING id`;
        const res = await client.query(sql, cols.length ? [raw, table] : []);
        rows[table].push(res.rows[0]?.id ?? null);
      }
    }
    await client.query('COMMIT');
  } catch (e) {
    await client.query('ROLLBACK').catch(() => {});
    if (e instanceof HttpError) throw e;
    throw bad(`seed: ${e.message}`);
  } finally {
    client.release();
  }
  return { users, rows };
}

async function userIdOf(project, who) {
  if (!who) return null;
  const { rows } = await project.pool.query(
    `SELECT id FROM auth.users WHERE id::text = $1 OR lower(email) = lower($1)`,
    [String(who)],
  );
  if (!rows.length) throw bad(`no user ${who}`);
  return rows[0].id;
}

function rule(body, fields) {
  const out = { match: body?.match ?? {}, times: Number(body?.times ?? 1), seen: 0 };
  for (const f of fields) if (body?.[f] !== undefined) out[f] = body[f];
  return out;
}

export async function handleHook(project, route, ctx, state) {
  const method = ctx.req.method;
  const body = method === 'GET' || method === 'DELETE' ? null : ctx.json();
  const key = `${method} ${route}`;
  switch (key) {
    case 'POST /seed':
      return { status: 200, body: await seed(project, body, ctx.body.toString('utf8')) };

    case 'POST /sql': {
      const res = await project.pool.query(String(body?.sql ?? ''), body?.params ?? []);
      project.resources.clear();
      project.roleSettings.clear();
      return { status: 200, body: { rows: res.rows ?? [], row_count: res.rowCount ?? 0 } };
    }

    case 'POST /token/expire': {
      let res;
      if (body?.access_token) {
        res = await project.pool.query(
          `UPDATE auth.sessions SET access_expires_at = now() - interval '1 second' WHERE access_hash = $1`,
          [auth.tokenHash(String(body.access_token))],
        );
      } else {
        res = await project.pool.query(
          `UPDATE auth.sessions SET access_expires_at = now() - interval '1 second' WHERE user_id = $1`,
          [await userIdOf(project, body?.user)],
        );
      }
      return { status: 200, body: { expired: res.rowCount } };
    }

    case 'POST /token/revoke': {
      const res = await project.pool.query(`UPDATE auth.sessions SET revoked = true WHERE user_id = $1`, [
        await userIdOf(project, body?.user),
      ]);
      return { status: 200, body: { revoked: res.rowCount } };
    }

    case 'POST /config': {
      for (const [k, v] of Object.entries(body ?? {})) {
        if (!(k in project.config)) throw bad(`config: unknown switch ${k}`);
        project.config[k] = v;
      }
      return { status: 200, body: project.config };
    }

    case 'POST /fail':
      project.fails.push(rule(body, ['status', 'body', 'content_type', 'delay_ms', 'hold_answer_ms']));
      return { status: 200, body: { rules: project.fails.length } };

    case 'POST /drop': {
      if (!['tcp', 'close'].includes(body?.kind)) throw bad('drop: kind is "tcp" or "close"');
      if (body.after !== undefined && typeof body.after !== 'boolean') throw bad('drop: after is true or false');
      project.drops.push(rule(body, ['kind', 'after']));
      return { status: 200, body: { rules: project.drops.length } };
    }

    case 'POST /when': {
      if (typeof body?.sql !== 'string' || !body.sql.trim()) throw bad('when: sql is a statement');
      if (body.params !== undefined && !Array.isArray(body.params)) throw bad('when: params is a list');
      project.whens.push(rule(body, ['sql', 'params']));
      return { status: 200, body: { rules: project.whens.length } };
    }

    case 'GET /requests':
      return { status: 200, body: project.log };

    case 'DELETE /requests':
      project.log.length = 0;
      return { status: 204, body: '' };

    case 'POST /clock': {
      project.clock = {};
      if (body?.offset_ms !== undefined) project.clock.offset_ms = Number(body.offset_ms);
      if (body?.frozen_at !== undefined) project.clock.frozen_at = String(body.frozen_at);
      return { status: 200, body: project.clock };
    }

    case 'POST /auth/confirm': {
      const res = await project.pool.query(
        `UPDATE auth.users SET email_confirmed_at = now() WHERE lower(email) = lower($1)`,
        [String(body?.email ?? '')],
      );
      return { status: 200, body: { confirmed: res.rowCount } };
    }

    case 'GET /auth/recoveries':
      return { status: 200, body: project.recoveries };

    default:
      if (state.realtimeHook) {
        const out = await state.realtimeHook(project, key, body);
        if (out) return out;
      }
      throw new HttpError(404, { message: `no hook ${key}` });
  }
}
