// node compare_native.mjs DECODER_JS MEMORY_CAP MANIFEST
//
// Runs the WebAssembly build of the decoding library (kovrast-decoder.js, the
// module inside kovrast-view.html) on each file of MANIFEST, a JSON array of
// {path, native}, and compares what its front door gives with what the native
// library gave for the same path under the same memory cap (written into the
// folder `native` by web_page_test: facts.json, error.txt, report.txt,
// dDD-fFFF.raw). The file lies at the same path in the module's file system,
// so that the error texts name it alike. Exits 1 on the first difference.
import { readFileSync, existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';

const [decoderPath, cap, manifestPath] = process.argv.slice(2);
const kovrastModule = createRequire(import.meta.url)(decoderPath);
const M = await kovrastModule();
M._kovrast_set_memory_cap(Number(cap), 0);  // an int64: low and high halves

function fail(path, what, wasm, native) {
  console.error(`${path}: ${what} differs\n  WebAssembly: ${JSON.stringify(wasm)}\n  native:      ${JSON.stringify(native)}`);
  process.exit(1);
}

function box(call, ...args) {
  const room = M._malloc(16);
  call(room, ...args);
  const v = [...M.HEAP32.subarray(room >> 2, (room >> 2) + 4)];
  M._free(room);
  return v;
}

const files = JSON.parse(readFileSync(manifestPath, 'utf8'));
let frames = 0;
for (const { path, native } of files) {
  try {
    compare(path, native);
  } catch (e) {
    // Only the message: the module's one line of source would drown it.
    console.error(`${path}: ${e.stack.split('\n').slice(0, 3).join('\n')}`);
    process.exit(1);
  }
}
console.log(`${files.length} files, each as the native library gives it (${frames} frames)`);

function compare(path, native) {
  M.FS.mkdirTree(dirname(path));
  M.FS.writeFile(path, readFileSync(path));
  const file = M.ccall('kovrast_open_path', 'number', ['string'], [path]);
  M.FS.unlink(path);
  if (!file) fail(path, 'the handle', 0, 'a handle');

  const error = M.UTF8ToString(M._kovrast_error(file));
  const nativeError = readFileSync(join(native, 'error.txt'), 'utf8');
  if (error !== nativeError) fail(path, 'the error text', error, nativeError);
  const sizeRoom = M._malloc(4);
  const text = M._kovrast_report_string(file, sizeRoom);
  const report = Buffer.from(M.HEAPU8.subarray(text, text + M.HEAPU32[sizeRoom >> 2]));
  M._kovrast_free(text);
  M._free(sizeRoom);
  const nativeReport = readFileSync(join(native, 'report.txt'));
  if (!report.equals(nativeReport)) {
    const lines = report.toString('latin1').split('\n'), theirs = nativeReport.toString('latin1').split('\n');
    const at = lines.findIndex((l, i) => l !== theirs[i]);
    fail(path, `the report at line ${at + 1}`, lines[at], theirs[at]);
  }

  const facts = JSON.parse(readFileSync(join(native, 'facts.json'), 'utf8'));
  const mine = {
    failed: M._kovrast_failed(file), directions: M._kovrast_directions(file),
    frames: M._kovrast_frames_per_direction(file), box: box(M._kovrast_file_box, file),
  };
  for (const k of Object.keys(mine))
    if (JSON.stringify(mine[k]) !== JSON.stringify(facts[k])) fail(path, k, mine[k], facts[k]);
  facts.dirs.forEach((dir, d) => {
    const b = box(M._kovrast_direction_box, file, d);
    if (JSON.stringify(b) !== JSON.stringify(dir.box)) fail(path, `direction ${d}'s box`, b, dir.box);
    const area = Math.max(0, b[2]) * Math.max(0, b[3]);
    // No frame of a box larger than the cap was decoded: its pixels are asked for into no memory.
    const room = area <= Number(cap) ? M._malloc(Math.max(1, area)) : 0;
    dir.frames.forEach((fr, f) => {
      const where = `direction ${d}, frame ${f}`;
      const fb = box(M._kovrast_frame_box, file, d, f);
      if (JSON.stringify(fb) !== JSON.stringify(fr.box)) fail(path, `${where}: the box`, fb, fr.box);
      const x = M._kovrast_frame_xoffset(file, d, f), y = M._kovrast_frame_yoffset(file, d, f);
      if (x !== fr.xoffset || y !== fr.yoffset) fail(path, `${where}: the offsets`, [x, y], [fr.xoffset, fr.yoffset]);
      const sizeAt = M._malloc(4);
      const bytes = M._kovrast_frame_optional_bytes(file, d, f, sizeAt);
      const hex = Buffer.from(M.HEAPU8.subarray(bytes, bytes + (bytes ? M.HEAPU32[sizeAt >> 2] : 0))).toString('hex');
      M._free(sizeAt);
      if (hex !== fr.optional) fail(path, `${where}: the optional bytes`, hex, fr.optional);
      const decoded = M._kovrast_frame_pixels(file, d, f, room, b[2]) === 0;
      if (decoded !== fr.decoded) fail(path, `${where}: whether it was decoded`, decoded, fr.decoded);
      if (!decoded) return;
      const raw = join(native, `d${String(d).padStart(2, '0')}-f${String(f).padStart(3, '0')}.raw`);
      const theirs = existsSync(raw) ? readFileSync(raw) : Buffer.alloc(0);
      const pixels = Buffer.from(M.HEAPU8.subarray(room, room + area));
      if (!pixels.equals(theirs)) {
        const i = pixels.findIndex((v, j) => v !== theirs[j]);
        fail(path, `${where}: the pixel at (${i % b[2]}, ${Math.floor(i / b[2])})`, pixels[i], theirs[i]);
      }
      ++frames;
    });
    if (room) M._free(room);
  });
  M._kovrast_close(file);
}
