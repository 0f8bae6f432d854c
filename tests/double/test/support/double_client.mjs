// Talks to the running double as the program would: raw request targets
// (no URL object re-encoding the query), the apikey and bearer headers.
import http from 'node:http';
import { readFileSync } from 'node:fs';

export function doubleEnv() {
  const file = process.env.ZAREM_CLOUD_DOUBLE_ENV;
  if (!file) throw new Error('ZAREM_CLOUD_DOUBLE_ENV is not set: run through CTest (fixture cloud_double)');
  const env = {};
  for (const line of readFileSync(file, 'utf8').split('\n')) {
    const eq = line.indexOf('=');
    if (eq > 0) env[line.slice(0, eq)] = line.slice(eq + 1);
  }
  return env;
}

export function request(base, method, target, { headers = {}, body } = {}) {
  const url = new URL(base);
  const text = body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body);
  return new Promise((resolve, reject) => {
    const req = http.request(
      {
        host: url.hostname,
        port: url.port,
        method,
        path: url.pathname.replace(/\/$/, '') + target,
        headers: { ...(text !== undefined ? { 'Content-Type': 'application/json' } : {}), ...headers },
      },
      (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => {
          const raw = Buffer.concat(chunks).toString('utf8');
          let json;
          try {
            json = raw ? JSON.parse(raw) : undefined;
          } catch {
            json = undefined;
          }
          resolve({ status: res.statusCode, raw, json, headers: res.headers });
        });
      },
    );
    req.on('error', reject);
    if (text !== undefined) req.write(text);
    req.end();
  });
}

export class TestProject {
  // `logRequests`: keep the request log (GET /__test/requests), which the
  // double keeps only when a test asks for it.
  static async create({ logRequests = false } = {}) {
    const env = doubleEnv();
    const res = await request(env.URL, 'POST', '/__test/projects');
    if (res.status !== 201) throw new Error(`new project: ${res.status} ${res.raw}`);
    const p = new TestProject(env, res.json.url, res.json.publishable_key);
    if (logRequests) {
      const on = await p.hook('POST', 'config', { log_requests: true });
      if (on.status !== 200 && on.status !== 204) throw new Error(`log on: ${on.status} ${on.raw}`);
    }
    return p;
  }

  constructor(env, url, key) {
    this.env = env;
    this.url = url;
    this.key = key;
  }

  hook(method, name, body) {
    return request(this.url, method, `/__test/${name}`, { body });
  }

  async seed(body) {
    const res = await this.hook('POST', 'seed', body);
    if (res.status !== 200) throw new Error(`seed: ${res.status} ${res.raw}`);
    return res.json;
  }

  async sql(sql, params = []) {
    const res = await this.hook('POST', 'sql', { sql, params });
    if (res.status !== 200) throw new Error(`sql: ${res.status} ${res.raw}`);
    return res.json.rows;
  }

  // A REST call as the program makes it, with the key and the user's token.
  call(method, target, { token, body, headers = {}, key = this.key } = {}) {
    const h = { ...headers };
    if (key !== null) h.apikey = key;
    if (token) h.Authorization = `Bearer ${token}`;
    return request(this.url, method, target, { headers: h, body });
  }
}
