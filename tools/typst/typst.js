#!/usr/bin/env node
// Our own small `typst` command on top of the compiler bundled in the npm
// package @myriaddreamin/typst-ts-node-compiler. It answers the two calls the
// program makes of the Typst command line:
//
//   typst --version
//   typst compile [--root DIR] [--font-path DIR]... [--input KEY=VALUE]...
//                 [--ignore-system-fonts] <input.typ> [output.pdf]
//
// The PDF is written beside its final name and renamed into place, so a
// failed compile never leaves a half-written file (nor destroys an older one).
'use strict';

const fs = require('fs');
const path = require('path');

const EXIT_OK = 0;
const EXIT_FAILURE = 1;
const EXIT_USAGE = 2;

function usage(message) {
  if (message) process.stderr.write(`error: ${message}\n`);
  process.stderr.write(
    'usage: typst --version\n' +
    '       typst compile [--root DIR] [--font-path DIR]... [--input KEY=VALUE]... ' +
    '[--ignore-system-fonts] <input.typ> [output.pdf]\n');
  return EXIT_USAGE;
}

function loadCompiler() {
  // Required lazily so that `--help` works even without node_modules.
  return require('@myriaddreamin/typst-ts-node-compiler').NodeCompiler;
}

// The release of the bundled compiler, read from the compiler itself so the
// answer stays true when the package is upgraded.
function bundledTypstVersion() {
  const NodeCompiler = loadCompiler();
  const compiler = NodeCompiler.create({ workspace: process.cwd() });
  const source = '#metadata(str(sys.version)) <zarem-version>';
  const found = compiler.query({ mainFileContent: source }, { selector: '<zarem-version>', field: 'value' });
  if (Array.isArray(found) && found.length > 0 && typeof found[0] === 'string') return found[0];
  throw new Error('cannot read the bundled Typst version');
}

function parseCompileArgs(args) {
  const opts = { root: null, fontPaths: [], inputs: {}, ignoreSystemFonts: false, positional: [] };
  const takeValue = (name, i) => {
    const arg = args[i];
    const eq = arg.indexOf('=');
    if (arg.startsWith('--') && eq > 0) return { value: arg.slice(eq + 1), next: i + 1 };
    if (i + 1 >= args.length) throw new Error(`${name} needs a value`);
    return { value: args[i + 1], next: i + 2 };
  };
  let i = 0;
  while (i < args.length) {
    const arg = args[i];
    const name = arg.split('=')[0];
    if (arg === '--') {
      opts.positional.push(...args.slice(i + 1));
      break;
    } else if (name === '--root') {
      const { value, next } = takeValue(name, i);
      opts.root = value;
      i = next;
    } else if (name === '--font-path') {
      const { value, next } = takeValue(name, i);
      // Like the real command: several folders may be joined by ':'.
      opts.fontPaths.push(...value.split(path.delimiter).filter((p) => p.length > 0));
      i = next;
    } else if (name === '--input') {
      const { value, next } = takeValue(name, i);
      const eq = value.indexOf('=');
      if (eq <= 0) throw new Error(`--input expects KEY=VALUE, got "${value}"`);
      opts.inputs[value.slice(0, eq)] = value.slice(eq + 1);
      i = next;
    } else if (arg === '--ignore-system-fonts') {
      opts.ignoreSystemFonts = true;
      i += 1;
    } else if (arg.startsWith('-') && arg !== '-') {
      throw new Error(`unknown option ${arg}`);
    } else {
      opts.positional.push(arg);
      i += 1;
    }
  }
  if (opts.positional.length < 1 || opts.positional.length > 2) {
    throw new Error('expected <input.typ> [output.pdf]');
  }
  return opts;
}

function formatDiagnostic(d, root) {
  if (d === null || typeof d !== 'object') return String(d);
  // The compiler reports LSP-style severities: 1 error, 2 warning, 3 and up notes.
  const severity = typeof d.severity === 'number'
    ? (d.severity <= 1 ? 'error' : d.severity === 2 ? 'warning' : 'note')
    : String(d.severity || 'error').toLowerCase();
  let where = '';
  if (d.path) {
    const rel = path.relative(root, d.path);
    where = rel && !rel.startsWith('..') ? rel : d.path;
    const start = d.range && d.range.start;
    if (start && typeof start.line === 'number') where += `:${start.line + 1}:${(start.character || 0) + 1}`;
    where += ': ';
  }
  let text = `${severity}: ${where}${d.message || JSON.stringify(d)}`;
  if (Array.isArray(d.hints)) for (const h of d.hints) text += `\n  hint: ${h}`;
  return text;
}

function writeAtomically(target, bytes) {
  const dir = path.dirname(target);
  const temp = path.join(dir, `.${path.basename(target)}.${process.pid}.${Date.now()}.tmp`);
  const fd = fs.openSync(temp, 'wx', 0o644);
  try {
    fs.writeSync(fd, bytes);
    fs.fsyncSync(fd);
  } finally {
    fs.closeSync(fd);
  }
  try {
    fs.renameSync(temp, target);
  } catch (err) {
    try { fs.unlinkSync(temp); } catch (_) { /* already gone */ }
    throw err;
  }
}

function compile(args) {
  let opts;
  try {
    opts = parseCompileArgs(args);
  } catch (err) {
    return usage(err.message);
  }
  const input = path.resolve(opts.positional[0]);
  const output = path.resolve(opts.positional[1] ||
    input.replace(/\.typ$/i, '') + '.pdf');
  const root = path.resolve(opts.root || path.dirname(input));
  if (!fs.existsSync(input)) {
    process.stderr.write(`error: input file not found (searched at ${input})\n`);
    return EXIT_FAILURE;
  }
  const rel = path.relative(root, input);
  if (rel.startsWith('..') || path.isAbsolute(rel)) {
    process.stderr.write(`error: source file must be contained in project root (${root})\n`);
    return EXIT_FAILURE;
  }

  const NodeCompiler = loadCompiler();
  const createArgs = { workspace: root, inputs: opts.inputs };
  if (opts.fontPaths.length > 0) createArgs.fontArgs = [{ fontPaths: opts.fontPaths.map((p) => path.resolve(p)) }];
  const compiler = NodeCompiler.create(createArgs);

  const result = compiler.compile({ mainFilePath: input, inputs: opts.inputs });
  const doc = result.result;
  const err = result.takeError();
  if (!doc || err) {
    const diags = err ? compiler.fetchDiagnostics(err) : [];
    if (diags.length === 0) process.stderr.write('error: compilation failed\n');
    for (const d of diags) process.stderr.write(formatDiagnostic(d, root) + '\n');
    return EXIT_FAILURE;
  }
  const pdf = compiler.pdf(doc);
  writeAtomically(output, pdf);
  return EXIT_OK;
}

function main(argv) {
  if (argv.length === 1 && (argv[0] === '--version' || argv[0] === '-V')) {
    process.stdout.write(`typst ${bundledTypstVersion()}\n`);
    return EXIT_OK;
  }
  if (argv.length === 0 || argv[0] === '--help' || argv[0] === '-h') return usage();
  if (argv[0] === 'compile' || argv[0] === 'c') return compile(argv.slice(1));
  return usage(`unknown command ${argv[0]}`);
}

try {
  process.exitCode = main(process.argv.slice(2));
} catch (err) {
  process.stderr.write(`error: ${err && err.message ? err.message : err}\n`);
  process.exitCode = EXIT_FAILURE;
}
