// The query string as the hosted REST layer reads it: split at "&" and the
// first "=", each part percent-decoded exactly once. A "+" stays a "+" (a
// form-style parser would turn it into a blank and break time stamps such as
// "…T00:00:00+00:00").

export class HttpError extends Error {
  constructor(status, body) {
    super(typeof body === 'string' ? body : body?.message ?? `HTTP ${status}`);
    this.status = status;
    this.body = body;
  }
}

export const pgError = (status, code, message, details = null, hint = null) =>
  new HttpError(status, { code, details, hint, message });

export function splitTarget(rawUrl) {
  const q = rawUrl.indexOf('?');
  return q < 0 ? { path: rawUrl, rawQuery: '' } : { path: rawUrl.slice(0, q), rawQuery: rawUrl.slice(q + 1) };
}

function decodeOnce(text) {
  try {
    return decodeURIComponent(text);
  } catch {
    throw pgError(400, 'PGRST100', `"${text}" is not a valid percent-encoded query part`);
  }
}

// [[name, value], …] in request order.
export function parseQuery(rawQuery) {
  if (!rawQuery) return [];
  return rawQuery
    .split('&')
    .filter((part) => part !== '')
    .map((part) => {
      const eq = part.indexOf('=');
      return eq < 0 ? [decodeOnce(part), ''] : [decodeOnce(part.slice(0, eq)), decodeOnce(part.slice(eq + 1))];
    });
}

const OPERATORS = {
  eq: '=',
  neq: '<>',
  gt: '>',
  gte: '>=',
  lt: '<',
  lte: '<=',
};

// The values of "in.(a,b,"c,d")": commas separate, double quotes group.
function parseList(text) {
  if (!text.startsWith('(') || !text.endsWith(')')) {
    throw pgError(400, 'PGRST100', `"in.${text}" needs its values in parentheses`);
  }
  const inner = text.slice(1, -1);
  const out = [];
  let cur = '';
  let quoted = false;
  for (let i = 0; i < inner.length; i++) {
    const ch = inner[i];
    if (quoted) {
      if (ch === '\\' && i + 1 < inner.length) cur += inner[++i];
      else if (ch === '"') quoted = false;
      else cur += ch;
    } else if (ch === '"') quoted = true;
    else if (ch === ',') {
      out.push(cur);
      cur = '';
    } else cur += ch;
  }
  if (inner !== '') out.push(cur);
  return out;
}

// One filter "column=op.value" as { column, op, value }.
export function parseFilter(column, text) {
  const dot = text.indexOf('.');
  const op = dot < 0 ? text : text.slice(0, dot);
  const value = dot < 0 ? '' : text.slice(dot + 1);
  if (op in OPERATORS) return { column, sql: OPERATORS[op], value };
  if (op === 'in') return { column, in: parseList(value) };
  if (op === 'is') {
    const v = value.toLowerCase();
    if (!['null', 'true', 'false'].includes(v)) throw pgError(400, 'PGRST100', `"is.${value}" is not supported`);
    return { column, is: v };
  }
  throw pgError(400, 'PGRST100', `"${text}" is not a supported filter`);
}

// The REST request's reading: select list, filters, order, paging,
// on_conflict. Anything else is a filter on a column.
export function readParams(pairs) {
  const out = { select: null, filters: [], order: [], limit: null, offset: null, onConflict: null };
  for (const [name, value] of pairs) {
    if (name === 'select') {
      out.select = value === '*' || value === '' ? null : value.split(',').map((c) => c.trim());
    } else if (name === 'order') {
      out.order = value.split(',').map((part) => {
        const [column, dir = 'asc', ...rest] = part.split('.');
        const direction = dir.toLowerCase();
        if (!['asc', 'desc'].includes(direction) || rest.some((r) => !/^nulls(first|last)$/i.test(r))) {
          throw pgError(400, 'PGRST100', `"${part}" is not a valid order`);
        }
        const nulls = rest.length ? (rest[0].toLowerCase() === 'nullsfirst' ? ' NULLS FIRST' : ' NULLS LAST') : '';
        return { column, direction: direction.toUpperCase(), nulls };
      });
    } else if (name === 'limit' || name === 'offset') {
      if (!/^\d+$/.test(value)) throw pgError(400, 'PGRST100', `"${name}=${value}" is not a whole number`);
      out[name] = Number(value);
    } else if (name === 'on_conflict') {
      out.onConflict = value.split(',').map((c) => c.trim());
    } else if (name === 'columns' || name === 'apikey') {
      // not used by the program
    } else {
      out.filters.push(parseFilter(name, value));
    }
  }
  return out;
}

// "Prefer: return=representation, resolution=merge-duplicates"
export function parsePrefer(header) {
  const out = { return: 'minimal', resolution: null };
  for (const part of String(header ?? '').split(',')) {
    const [k, v] = part.trim().split('=');
    if (k === 'return' && v) out.return = v;
    if (k === 'resolution' && v) out.resolution = v;
  }
  return out;
}
