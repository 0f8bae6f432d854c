// Accounts and tokens. Accounts are rows of auth.users, so the profile
// trigger of the backend files runs for every sign-up. Tokens are opaque
// random strings; only their hashes are stored. A refresh token is spent the
// moment it is used.
import { randomBytes, scrypt as scryptCb, timingSafeEqual, createHash } from 'node:crypto';
import { promisify } from 'node:util';
import { HttpError } from './query.mjs';

const scrypt = promisify(scryptCb);

export const tokenHash = (token) => createHash('sha256').update(token).digest('hex');
const newToken = () => randomBytes(32).toString('base64url');

export async function hashPassword(password) {
  const salt = randomBytes(16);
  const key = await scrypt(String(password), salt, 32);
  return `scrypt$${salt.toString('hex')}$${key.toString('hex')}`;
}

async function passwordMatches(stored, password) {
  const [kind, salt, key] = String(stored).split('$');
  if (kind !== 'scrypt' || !salt || !key) return false;
  const got = await scrypt(String(password), Buffer.from(salt, 'hex'), 32);
  const want = Buffer.from(key, 'hex');
  return want.length === got.length && timingSafeEqual(got, want);
}

const authError = (status, error, description) =>
  new HttpError(status, { error, error_description: description });

export const invalidRefresh = () =>
  authError(400, 'invalid_grant', 'Invalid Refresh Token: Refresh Token Not Found');

export async function issueSession(project, userId, family = null) {
  const access = newToken();
  const refresh = newToken();
  const ttl = project.config.access_ttl_s;
  await project.pool.query(
    `INSERT INTO auth.sessions (user_id, family, access_hash, refresh_hash, access_expires_at)
     VALUES ($1, coalesce($5::uuid, gen_random_uuid()), $2, $3, now() + $4 * interval '1 second')`,
    [userId, tokenHash(access), tokenHash(refresh), ttl, family],
  );
  return { access_token: access, refresh_token: refresh, token_type: 'bearer', expires_in: ttl };
}

// The caller of a bearer token: { user } or { error: 'expired' | 'invalid' }.
export async function lookupAccess(project, token) {
  const { rows } = await project.pool.query(
    `SELECT s.user_id, u.email, s.revoked, s.access_expires_at <= now() AS expired
       FROM auth.sessions s JOIN auth.users u ON u.id = s.user_id
      WHERE s.access_hash = $1`,
    [tokenHash(token)],
  );
  if (!rows.length || rows[0].revoked) return { error: 'invalid' };
  if (rows[0].expired) return { error: 'expired' };
  return { user: { id: rows[0].user_id, email: rows[0].email } };
}

async function userObject(project, userId) {
  const { rows } = await project.pool.query(
    `SELECT id, email, raw_user_meta_data AS meta, email_confirmed_at, created_at FROM auth.users WHERE id = $1`,
    [userId],
  );
  const u = rows[0];
  return {
    id: u.id,
    aud: 'authenticated',
    role: 'authenticated',
    email: u.email,
    email_confirmed_at: u.email_confirmed_at,
    user_metadata: { full_name: u.meta?.full_name ?? '' },
    identities: [{ id: u.id, identity_id: u.id, provider: 'email' }],
    created_at: u.created_at,
  };
}

export async function createUser(project, { email, password, full_name = '', confirmed = true }) {
  const hash = await hashPassword(password);
  const { rows } = await project.pool.query(
    `INSERT INTO auth.users (email, encrypted_password, email_confirmed_at, raw_user_meta_data)
     VALUES ($1, $2, CASE WHEN $3 THEN now() END, $4) RETURNING id`,
    [String(email).trim(), hash, confirmed, { full_name }],
  );
  return rows[0].id;
}

const signedIn = async (project, userId, family = null) => ({
  ...(await issueSession(project, userId, family)),
  user: await userObject(project, userId),
});

export async function signInWithPassword(project, body) {
  const email = String(body?.email ?? '').trim();
  const { rows } = await project.pool.query(
    `SELECT id, encrypted_password, email_confirmed_at FROM auth.users WHERE lower(email) = lower($1)`,
    [email],
  );
  if (!rows.length || !(await passwordMatches(rows[0].encrypted_password, body?.password ?? ''))) {
    throw authError(400, 'invalid_grant', 'Invalid login credentials');
  }
  if (!rows[0].email_confirmed_at) {
    throw new HttpError(400, { code: 400, error_code: 'email_not_confirmed', msg: 'Email not confirmed' });
  }
  return signedIn(project, rows[0].id);
}

export async function signUp(project, body) {
  const email = String(body?.email ?? '').trim();
  const password = String(body?.password ?? '');
  if (password.length < 6) {
    throw new HttpError(422, {
      code: 422,
      error_code: 'weak_password',
      msg: 'Password should be at least 6 characters.',
    });
  }
  if (!/^[^@\s]+@[^@\s]+$/.test(email)) {
    throw new HttpError(400, { code: 400, error_code: 'validation_failed', msg: 'Unable to validate email address: invalid format' });
  }
  const confirmRequired = project.config.email_confirm_required;
  const existing = await project.pool.query(`SELECT id FROM auth.users WHERE lower(email) = lower($1)`, [email]);
  if (existing.rows.length) {
    if (!confirmRequired) {
      throw new HttpError(422, { code: 422, error_code: 'user_already_exists', msg: 'User already registered' });
    }
    // As the hosted service answers, so a repeated address is not revealed
    // beyond the empty identity list.
    const user = await userObject(project, existing.rows[0].id);
    return { user: { ...user, identities: [] } };
  }
  const id = await createUser(project, {
    email,
    password,
    full_name: String(body?.data?.full_name ?? ''),
    confirmed: !confirmRequired,
  });
  if (confirmRequired) return { user: await userObject(project, id) };
  return signedIn(project, id);
}

// Spends the refresh token (at once, whatever follows) and issues a new pair.
export async function refresh(project, body) {
  const token = String(body?.refresh_token ?? '');
  if (!token) throw invalidRefresh();
  const { rows } = await project.pool.query(
    `UPDATE auth.sessions SET refresh_used = true
      WHERE refresh_hash = $1 AND NOT refresh_used AND NOT revoked
      RETURNING user_id, family`,
    [tokenHash(token)],
  );
  if (!rows.length) throw invalidRefresh();
  return signedIn(project, rows[0].user_id, rows[0].family);
}

// Ends the sign-in the bearer token belongs to: every token pair of its
// family stops working, the refreshed ones included.
export async function logout(project, token) {
  await project.pool.query(
    `UPDATE auth.sessions SET revoked = true
      WHERE family = (SELECT family FROM auth.sessions WHERE access_hash = $1)`,
    [tokenHash(token)],
  );
}
