// Bundles the demo into dist/: demo.js (the page script with the client in
// it, one file) next to the static files of public/. dist/ is what gets served.
import { copyFileSync, mkdirSync, readdirSync, rmSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { build } from 'esbuild';

const root = dirname(fileURLToPath(import.meta.url));
const out = join(root, 'dist');

rmSync(out, { recursive: true, force: true });
mkdirSync(out, { recursive: true });
for (const name of readdirSync(join(root, 'public'))) {
  copyFileSync(join(root, 'public', name), join(out, name));
}
await build({
  entryPoints: [join(root, 'src', 'main.ts')],
  outfile: join(out, 'demo.js'),
  bundle: true,
  format: 'esm',
  target: 'es2022',
  sourcemap: true,
  logLevel: 'warning',
});
