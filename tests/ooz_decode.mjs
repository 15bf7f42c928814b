// Decodes Oodle streams with the third-party ooz-wasm decoder, an independent
// check of our encoder.
// Usage: node ooz_decode.mjs <node_modules dir> (<stream file> <raw size> <output file>)...
// Exit 0 when every stream decoded, 2 when the decoder rejected one.
import { readFileSync, writeFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import path from 'node:path';

const [modules, ...jobs] = process.argv.slice(2);
const ooz = await import(pathToFileURL(path.join(modules, 'ooz-wasm', 'index.js')).href);
let failed = false;
for (let i = 0; i + 2 < jobs.length; i += 3) {
  const [streamPath, rawSizeText, outPath] = jobs.slice(i, i + 3);
  try {
    const raw = ooz.decompress(new Uint8Array(readFileSync(streamPath)), Number(rawSizeText));
    writeFileSync(outPath, raw);
  } catch (e) {
    console.error(streamPath + ': ooz-wasm rejected the stream: ' + e.message);
    failed = true;
  }
}
process.exit(failed ? 2 : 0);
