// A fresh copy of the template database per test, and requests made as a
// signed-in caller the way the hosted REST layer makes them: one
// transaction, the request role, the caller's claims.
import pg from 'pg';
import { randomUUID } from 'node:crypto';

// Keep 64-bit integers exact: bigint columns come back as BigInt-safe text
// turned into Number only when safe, and int8 sums likewise.
pg.types.setTypeParser(20, (v) => {
  const n = Number(v);
  return Number.isSafeInteger(n) ? n : BigInt(v);
});

export function clusterDir() {
  const dir = process.env.ZAREM_PG_DIR;
  if (!dir) throw new Error('ZAREM_PG_DIR is not set: run through run_schema_tests.sh');
  return dir;
}

let counter = 0;

export class Project {
  static async create() {
    const name = `t_${process.pid}_${++counter}_${Date.now() % 100000}`;
    const admin = new pg.Client({ host: clusterDir(), user: 'postgres', database: 'postgres' });
    await admin.connect();
    try {
      await admin.query(`CREATE DATABASE ${name} TEMPLATE zarem_template`);
    } finally {
      await admin.end();
    }
    const p = new Project(name);
    await p.su.connect();
    return p;
  }

  constructor(name) {
    this.name = name;
    this.su = new pg.Client({ host: clusterDir(), user: 'postgres', database: name });
    this.clients = [];
  }

  // A connection of its own; by default as the owner, or signed in as
  // `user` (the platform's gateway `authenticator`, as the hosted REST layer
  // and any SQL endpoint reach the request roles).
  client(user = 'postgres') {
    const c = new pg.Client({ host: clusterDir(), user, database: this.name });
    this.clients.push(c);
    return c;
  }

  async drop() {
    for (const c of this.clients) await c.end().catch(() => {});
    await this.su.end().catch(() => {});
    const admin = new pg.Client({ host: clusterDir(), user: 'postgres', database: 'postgres' });
    await admin.connect();
    try {
      await admin.query(`DROP DATABASE IF EXISTS ${this.name} WITH (FORCE)`);
    } finally {
      await admin.end();
    }
  }

  // An account as the sign-up makes it, then given its role and lock state.
  async user(role, { active = true, full_name = `${role} user`, email } = {}) {
    const id = randomUUID();
    await this.su.query(
      `INSERT INTO auth.users (id, email, raw_user_meta_data) VALUES ($1, $2, $3)`,
      [id, email ?? `${role}.${id.slice(0, 8)}@example.test`, { full_name }],
    );
    await this.su.query(`UPDATE public.user_profiles SET role = $2, active = $3 WHERE id = $1`, [
      id,
      role,
      active,
    ]);
    return id;
  }

  // Runs fn(query) in one transaction as the caller. Commits unless fn
  // throws (the error is passed on) or `rollback` asks to leave no trace.
  async as(userId, fn, { client, rollback = false } = {}) {
    const c = client ?? this.su;
    await c.query('BEGIN');
    try {
      await c.query('SET LOCAL ROLE authenticated');
      await c.query(`SELECT set_config('request.jwt.claims', $1, true)`, [
        JSON.stringify({ sub: userId, role: 'authenticated' }),
      ]);
      const out = await fn((text, params) => c.query(text, params));
      await c.query(rollback ? 'ROLLBACK' : 'COMMIT');
      return out;
    } catch (e) {
      await c.query('ROLLBACK');
      throw e;
    }
  }

  // One statement as the caller; the rows it answers.
  async q(userId, text, params) {
    return (await this.as(userId, (query) => query(text, params))).rows;
  }

  // One statement as the caller that must fail; the error.
  async fails(userId, text, params) {
    try {
      await this.as(userId, (query) => query(text, params));
    } catch (e) {
      return e;
    }
    throw new Error(`expected a refusal: ${text}`);
  }

  async sql(text, params) {
    return (await this.su.query(text, params)).rows;
  }
}
