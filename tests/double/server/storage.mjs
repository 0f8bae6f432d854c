// Storage under /storage/v1/: list, get and upload of objects in a bucket,
// as the hosted service answers them. Each request runs as the caller over
// storage.objects, so the project's policies decide who may do what; the
// bytes live in the project's folder, one file per object id, written
// before the row's transaction commits.
import { mkdirSync, writeFileSync, renameSync, readFileSync, existsSync } from 'node:fs';
import path from 'node:path';
import { HttpError } from './query.mjs';

const storageError = (status, error, message) => new HttpError(status, { statusCode: String(status), error, message });

function filesOf(project) {
  const dir = path.join(project.dir, 'storage', `p${project.n}`);
  mkdirSync(dir, { recursive: true });
  return dir;
}

// PostgreSQL's refusals as the hosted service words them.
function mapError(e) {
  if (e instanceof HttpError) return e;
  if (e?.code === '42501') return storageError(403, 'Unauthorized', 'new row violates row-level security policy');
  if (e?.code === '23505') return storageError(409, 'Duplicate', 'The resource already exists');
  return e;
}

async function requireBucket(project, bucket) {
  const { rows } = await project.pool.query('SELECT 1 FROM storage.buckets WHERE id = $1', [bucket]);
  if (!rows.length) throw storageError(404, 'Bucket not found', 'Bucket not found');
}

function objectPath(route) {
  // /object/<bucket>/<name…>, each segment percent-decoded once
  const parts = route.split('/').slice(2);
  if (parts.length < 2 || parts.some((p) => p === '')) throw storageError(400, 'InvalidKey', 'Invalid key');
  try {
    return { bucket: decodeURIComponent(parts[0]), name: parts.slice(1).map(decodeURIComponent).join('/') };
  } catch {
    throw storageError(400, 'InvalidKey', 'Invalid key');
  }
}

async function list(ctx, runAsCaller, caller, bucket) {
  const body = ctx.json() ?? {};
  const prefix = String(body.prefix ?? '').replace(/^\/+|\/+$/g, '');
  const limit = Math.max(0, Math.min(Number(body.limit ?? 100), 1000));
  const offset = Math.max(0, Number(body.offset ?? 0));
  if (!Number.isInteger(limit) || !Number.isInteger(offset)) throw storageError(400, 'InvalidRequest', 'limit and offset are integers');
  await requireBucket(ctx.project, bucket);
  const start = prefix ? `${prefix}/` : '';
  const out = await runAsCaller(ctx.project, caller, (run) =>
    run(
      `SELECT coalesce(json_agg(json_build_object('name', substr(o.name, length($2) + 1), 'id', o.id,
                                                  'updated_at', o.updated_at, 'created_at', o.created_at,
                                                  'metadata', o.metadata) ORDER BY o.name), '[]') AS body
         FROM (SELECT * FROM storage.objects
                WHERE bucket_id = $1 AND starts_with(name, $2) AND strpos(substr(name, length($2) + 1), '/') = 0
                ORDER BY name LIMIT $3 OFFSET $4) o`,
      [bucket, start, limit, offset],
    ),
  );
  return { status: 200, body: out };
}

async function get(ctx, runAsCaller, caller, route) {
  const { bucket, name } = objectPath(route);
  await requireBucket(ctx.project, bucket);
  const row = await runAsCaller(ctx.project, caller, (run) =>
    run(`SELECT json_build_object('id', id, 'metadata', metadata) AS body FROM storage.objects
          WHERE bucket_id = $1 AND name = $2`, [bucket, name]),
  );
  const file = row && path.join(filesOf(ctx.project), row.id);
  if (!row || !existsSync(file)) throw storageError(404, 'not_found', 'Object not found');
  return { status: 200, body: readFileSync(file), contentType: row.metadata?.mimetype ?? 'application/octet-stream' };
}

async function upload(ctx, runAsCaller, caller, route) {
  const { bucket, name } = objectPath(route);
  await requireBucket(ctx.project, bucket);
  const upsert = String(ctx.headers['x-upsert'] ?? '').toLowerCase() === 'true';
  const mimetype = String(ctx.headers['content-type'] ?? 'application/octet-stream');
  const metadata = JSON.stringify({ mimetype, size: ctx.body.length });
  const insert = `INSERT INTO storage.objects (bucket_id, name, metadata) VALUES ($1, $2, $3::jsonb)`;
  const sql = upsert
    ? `${insert} ON CONFLICT (bucket_id, name) DO UPDATE SET metadata = excluded.metadata, updated_at = now()
       RETURNING json_build_object('id', id) AS body`
    : `${insert} RETURNING json_build_object('id', id) AS body`;
  const dir = filesOf(ctx.project);
  const row = await runAsCaller(ctx.project, caller, async (run) => {
    const made = await run(sql, [bucket, name, metadata]);
    // The bytes are in place before the row is visible to anyone.
    const tmp = path.join(dir, `${made.id}.tmp`);
    writeFileSync(tmp, ctx.body);
    renameSync(tmp, path.join(dir, made.id));
    return made;
  });
  return { status: 200, body: { Key: `${bucket}/${name}`, Id: row.id } };
}

export async function handleStorage(ctx, route, runAsCaller, caller) {
  const method = ctx.req.method;
  try {
    if (method === 'POST' && route.startsWith('/object/list/')) {
      let bucket;
      try {
        bucket = decodeURIComponent(route.slice('/object/list/'.length));
      } catch {
        throw storageError(400, 'InvalidKey', 'Invalid key');
      }
      return await list(ctx, runAsCaller, caller, bucket);
    }
    if (route.startsWith('/object/')) {
      if (method === 'GET') return await get(ctx, runAsCaller, caller, route);
      if (method === 'POST' || method === 'PUT') return await upload(ctx, runAsCaller, caller, route);
    }
  } catch (e) {
    throw mapError(e);
  }
  throw storageError(404, 'not_found', 'Not found');
}
