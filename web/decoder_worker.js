// The page's worker: the decoding library compiled to WebAssembly
// (kovrastModule, kovrast.h's calls) and the exports, off the page's main
// thread, so that a file that takes long to decode leaves the page working.
//
// Messages in, each with an `id` that the answer repeats:
//   {op: 'decode', name, bytes}   decodes the file as `kovrast NAME` does, in
//                                 a folder of its own
//   {op: 'sheet', name, bytes, rgb, delayMs, maxSize}   decodes it again
//                                 for its sheet's pages: sheet.png and
//                                 sheet.json, sheet-1.png ...
//   {op: 'png', width, height, pixels, rgb}   an indexed PNG
//   {op: 'gif', width, height, frames, rgb, delayCs}   a looping GIF
// No file stays open between requests: the worker holds one decoded file at
// a time, however many the page shows.
//   {op: 'ping'}                  the library's version, once the module is ready
// Answers: {id, ...result} or {id, problem: text} when the request could
// not be done.

// The decoder's memory cap for the page, in bytes (kovrast_set_memory_cap).
const PAGE_MEMORY_CAP = @KOVRAST_WEB_MEMORY_CAP@;

const ready = kovrastModule().then((M) => {
  M._kovrast_set_memory_cap(PAGE_MEMORY_CAP, 0);  // an int64: low and high halves
  M.FS.mkdir('/dcc');
  M.FS.chdir('/dcc');
  return M;
});

// kovrast_box is returned through a pointer to room for it (the C ABI of
// WebAssembly for a struct of 16 bytes).
function box(M, call, ...args) {
  const room = M._malloc(16);
  try {
    call(room, ...args);
    const v = M.HEAP32.subarray(room >> 2, (room >> 2) + 4);
    return { x: v[0], y: v[1], w: v[2], h: v[3] };
  } finally {
    M._free(room);
  }
}

// What kovrast prints on standard output for the file: the failure lines and
// a blank line before the report after a decoding failure, the failure alone
// when the file could not be loaded.
function printed(error, report, loaded) {
  if (!loaded) return error;
  if (error.startsWith('Fatal error while decoding ')) return error + '\n' + report;
  return report;
}

// Opens the file as kovrast opens NAME in its working folder; the file lies
// in the worker's own file system only while it is opened. The handle, or 0
// when none could be made; the time the opening took.
function open(M, name, bytes) {
  M.FS.writeFile(name, new Uint8Array(bytes));
  const start = performance.now();
  try {
    return [M.ccall('kovrast_open_path', 'number', ['string'], [name]), performance.now() - start];
  } finally {
    M.FS.unlink(name);
  }
}

function decode(M, name, bytes) {
  const [file, ms] = open(M, name, bytes);
  if (!file) return { problem: 'out of memory' };
  const error = M.UTF8ToString(M._kovrast_error(file));
  const sizeRoom = M._malloc(4);
  const text = M._kovrast_report_string(file, sizeRoom);
  const size = M.HEAPU32[sizeRoom >> 2];
  M._free(sizeRoom);
  if (!text) {
    M._kovrast_close(file);
    return { problem: 'out of memory' };
  }
  const report = new TextDecoder().decode(M.HEAPU8.subarray(text, text + size));
  M._kovrast_free(text);
  const directions = M._kovrast_directions(file), frames = M._kovrast_frames_per_direction(file);
  const result = {
    ms, failed: M._kovrast_failed(file) === 1, error, report,
    stdout: printed(error, report, report.length > 0),
    directions, frames, box: box(M, M._kovrast_file_box, file), dirs: [],
  };
  const transfer = [];
  for (let d = 0; d < directions; ++d) {
    const b = box(M, M._kovrast_direction_box, file, d);
    const dir = { ...b, decoded: [], pixels: null };
    if (b.w > 0 && b.h > 0) {
      const area = b.w * b.h;
      const pixels = new Uint8Array(area * frames);
      const room = M._malloc(area);
      if (!room) {
        M._kovrast_close(file);
        return { problem: 'out of memory' };
      }
      for (let f = 0; f < frames; ++f) {
        const ok = M._kovrast_frame_pixels(file, d, f, room, b.w) === 0;
        dir.decoded.push(ok);
        if (ok) pixels.set(M.HEAPU8.subarray(room, room + area), f * area);
      }
      M._free(room);
      dir.pixels = pixels;
      transfer.push(pixels.buffer);
    }
    result.dirs.push(dir);
  }
  M._kovrast_close(file);
  return [result, transfer];
}

// Every page of the sheet: [{png, json, width, height}, ...].
function sheet(M, name, bytes, rgb, delayMs, maxSize) {
  const [file] = open(M, name, bytes);
  if (!file) return { problem: 'out of memory' };
  const palette = M._malloc(768);
  M.HEAPU8.set(rgb.subarray(0, 768), palette);
  const pages = [];
  for (let page = 0, count = 1; page < count; ++page) {
    const block = M._kovrast_web_sheet(file, palette, delayMs, maxSize, page);
    if (!block) break;
    const [width, height, jsonBytes, all] = M.HEAP32.subarray(block >> 2, (block >> 2) + 4);
    const pixels = M.HEAPU8.slice(block + 16, block + 16 + width * height);
    const json = new TextDecoder().decode(M.HEAPU8.subarray(block + 16 + width * height,
      block + 16 + width * height + jsonBytes));
    M._kovrast_free(block);
    pages.push({ png: indexedPng(width, height, pixels, rgb), json, width, height });
    count = all;
  }
  M._free(palette);
  M._kovrast_close(file);
  if (!pages.length) {
    return { problem: 'no sheet: the file has no frame with pixels, or a frame larger than the sheet\'s size, ' +
      'or more than kovrast-batch puts in one' };
  }
  return [{ pages }, pages.map((p) => p.png.buffer)];
}

onmessage = async (event) => {
  const { id, op } = event.data;
  let answer;
  try {
    const M = await ready;
    const m = event.data;
    if (op === 'ping') answer = { version: M.UTF8ToString(M._kovrast_version()) };
    else if (op === 'decode') answer = decode(M, m.name, m.bytes);
    else if (op === 'sheet') answer = sheet(M, m.name, m.bytes, m.rgb, m.delayMs, m.maxSize);
    else if (op === 'png') {
      const png = indexedPng(m.width, m.height, m.pixels, m.rgb);
      answer = [{ png }, [png.buffer]];
    } else if (op === 'gif') {
      const gif = gifAnimation(m.width, m.height, m.frames, m.rgb, m.delayCs);
      answer = [{ gif }, [gif.buffer]];
    } else {
      answer = { problem: `unknown request ${op}` };
    }
  } catch (e) {
    // The module cannot go on after an abort (memory that could not be had):
    // the page starts a new worker.
    answer = { problem: String(e && e.message || e), broken: true };
  }
  const [result, transfer] = Array.isArray(answer) ? answer : [answer, []];
  postMessage({ id, ...result }, transfer);
};
